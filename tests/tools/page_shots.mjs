// Opens an exported page once in headless Chromium and photographs it at
// several moments through its "#t=SECONDS&paused" address.
//   node page_shots.mjs PAGE OUT_PREFIX WIDTH HEIGHT SECONDS...
// Writes OUT_PREFIX_0.png, OUT_PREFIX_1.png, ... and prints one JSON line:
// the music's length in seconds (null without music), the page's errors.
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const webModules = process.env.ZELVOR_WEB_MODULES;
const { chromium } = require(path.join(webModules, 'playwright-core'));

const [page, prefix, width, height, ...moments] = process.argv.slice(2);
const browser = await chromium.launch({
    executablePath: process.env.ZELVOR_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});
const errors = [];
try {
    const tab = await browser.newPage({ viewport: { width: Number(width), height: Number(height) } });
    tab.on('pageerror', (e) => errors.push(String(e)));
    tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    const url = 'file://' + path.resolve(page);
    for (let i = 0; i < moments.length; i++) {
        const address = `${url}#t=${moments[i]}&paused`;
        if (i === 0) await tab.goto(address);
        else await tab.evaluate((hash) => { location.hash = hash; }, `t=${moments[i]}&paused`);
        await tab.waitForFunction(() => window.zelvorReady || window.zelvorError, null, { timeout: 60000 });
        const failed = await tab.evaluate(() => window.zelvorError);
        if (failed) errors.push(failed);
        await tab.screenshot({ path: `${prefix}_${i}.png` });
    }
    const music = await tab.evaluate(async () => {
        const audio = document.getElementById('music');
        if (!audio) return null;
        if (!(audio.duration > 0)) await new Promise((done) => { audio.addEventListener('loadedmetadata', done, { once: true }); audio.load(); });
        return audio.duration;
    });
    console.log(JSON.stringify({ music, errors }));
} finally {
    await browser.close();
}
