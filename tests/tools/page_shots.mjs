// Opens exported pages in one headless Chromium and photographs each at
// several moments through its "#t=SECONDS&paused" address.
//   node page_shots.mjs WIDTH HEIGHT PAGE=SECONDS,SECONDS,... ...
// Writes PAGE_0.png, PAGE_1.png, ... beside each page and prints one JSON
// line per page: its music's length in seconds (null without music) and the
// errors it raised.
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const { chromium } = require(path.join(process.env.ZELVOR_WEB_MODULES, 'playwright-core'));

const [width, height, ...jobs] = process.argv.slice(2);
const browser = await chromium.launch({
    executablePath: process.env.ZELVOR_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});
try {
    for (const job of jobs) {
        const [page, list] = job.split('=');
        const moments = list.split(',');
        const errors = [];
        const tab = await browser.newPage({ viewport: { width: Number(width), height: Number(height) } });
        tab.on('pageerror', (e) => errors.push(String(e)));
        tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
        const url = 'file://' + path.resolve(page);
        for (let i = 0; i < moments.length; i++) {
            const hash = `t=${moments[i]}&paused`;
            if (i === 0) await tab.goto(`${url}#${hash}`);
            else await tab.evaluate((h) => { location.hash = h; }, hash);
            await tab.waitForFunction(() => window.zelvorReady || window.zelvorError, null, { timeout: 60000 });
            const failed = await tab.evaluate(() => window.zelvorError);
            if (failed) errors.push(failed);
            await tab.screenshot({ path: `${page}_${i}.png` });
        }
        const music = await tab.evaluate(async () => {
            const audio = document.getElementById('music');
            if (!audio) return null;
            if (!(audio.duration > 0)) {
                await new Promise((done) => { audio.addEventListener('loadedmetadata', done, { once: true }); audio.load(); });
            }
            return audio.duration;
        });
        console.log(JSON.stringify({ page, music, errors }));
        await tab.close();
    }
} finally {
    await browser.close();
}
