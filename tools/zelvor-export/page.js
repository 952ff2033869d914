// The share page's player: plays the glTF show held in the page scene by
// scene and loops it, in time with the music, as the player does: Space
// pauses, Left and Right seek 5 s, Home starts again, and "#t=SECONDS&paused"
// in the address shows one moment. The view is the player's LightWave look:
// the horizontal extent of the frame over the camera zoom, square pixels,
// the backdrop colour and black bars above and below the frame.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const note = document.getElementById('note');
const music = document.getElementById('music');
const renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
renderer.setPixelRatio(1);
renderer.autoClear = false;
document.body.appendChild(renderer.domElement);

const scenes = [];
let showLength = 0;
const clock = { base: 0, offset: 0, paused: false, pausedAt: 0, keyPaused: false };

function bytesOf(text) {
    const binary = atob(text.replace(/\s+/g, ''));
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
}

function displayColor(rgb) {
    return new THREE.Color().setRGB(rgb[0], rgb[1], rgb[2], THREE.SRGBColorSpace);
}

// Linear interpolation of a sampled channel at `t`.
function sample(times, values, width, t, out) {
    let i = 0;
    while (i + 1 < times.length && times[i + 1] <= t) i++;
    const j = Math.min(i + 1, times.length - 1);
    const span = times[j] - times[i];
    const f = span > 0 ? Math.min(Math.max((t - times[i]) / span, 0), 1) : 0;
    for (let c = 0; c < width; c++) out[c] = values[i * width + c] * (1 - f) + values[j * width + c] * f;
    return out;
}

// What a KHR_animation_pointer channel sets in this page's objects.
function pointerSetter(pointer, entry, json) {
    let m = pointer.match(/^\/materials\/(\d+)\/pbrMetallicRoughness\/baseColorFactor$/);
    if (m) {
        const list = entry.materials.get(Number(m[1])) || [];
        return (v) => list.forEach((mat) => { mat.color.setRGB(v[0], v[1], v[2]); mat.opacity = v[3]; });
    }
    m = pointer.match(/^\/cameras\/(\d+)\/perspective\/yfov$/);
    if (m) return Number(m[1]) === entry.cameraIndex ? (v) => { entry.yfov = v[0]; } : null;
    m = pointer.match(/^\/extensions\/KHR_lights_punctual\/lights\/(\d+)\/(intensity|spot\/outerConeAngle|spot\/innerConeAngle)$/);
    if (m) {
        const light = entry.lights.get(Number(m[1]));
        if (!light) return null;
        if (m[2] === 'intensity') return (v) => { light.intensity = v[0] * (light.userData.pageIntensityScale ?? 1); };
        if (m[2] === 'spot/outerConeAngle') return (v) => { light.userData.outer = v[0]; light.angle = v[0]; };
        return (v) => { light.penumbra = 1 - v[0] / (light.userData.outer || light.angle); };
    }
    return null;
}

async function prepareScene(gltf, index) {
    const json = gltf.parser.json;
    const extras = json.scenes[index].extras || {};
    const root = gltf.scenes[index];
    const entry = {
        root, seconds: extras.playingTime || 0, frame: extras.frameSize || [640, 480],
        backdrop: displayColor(extras.backdrop || [0, 0, 0]), camera: null, cameraIndex: extras.cameraIndex ?? -1,
        yfov: 1, mixer: null, pointers: [], materials: new Map(), lights: new Map(),
    };
    const ambient = extras.ambient || [0, 0, 0];
    // glTF's diffuse term divides by pi; the look's does not.
    root.add(new THREE.AmbientLight(displayColor(ambient), Math.PI));
    root.traverse((o) => {
        if (o.isMesh) {
            for (const mat of Array.isArray(o.material) ? o.material : [o.material]) {
                const a = gltf.parser.associations.get(mat);
                if (a && a.materials !== undefined) {
                    if (!entry.materials.has(a.materials)) entry.materials.set(a.materials, []);
                    entry.materials.get(a.materials).push(mat);
                }
            }
        }
        if (o.isLight && o.userData.index !== undefined) {
            // The look's own falloff (none, or the file's) instead of glTF's.
            o.decay = o.userData.decay ?? 2;
            if (o.decay === 0) o.distance = 0;
            o.intensity *= o.userData.pageIntensityScale ?? 1;
            entry.lights.set(o.userData.index, o);
        }
    });
    if (extras.camera >= 0) {
        const node = await gltf.parser.getDependency('node', extras.camera);
        entry.camera = node.isCamera ? node : node.children.find((c) => c.isCamera) || null;
        const cameraDef = json.cameras[entry.cameraIndex];
        entry.yfov = cameraDef.perspective.yfov;
        entry.near = cameraDef.perspective.znear || 1;
    }
    if (extras.animation >= 0) {
        entry.mixer = new THREE.AnimationMixer(root);
        const action = entry.mixer.clipAction(gltf.animations[extras.animation]);
        action.setLoop(THREE.LoopOnce);
        action.clampWhenFinished = true;
        action.play();
        const def = json.animations[extras.animation];
        for (const channel of def.channels) {
            const ext = channel.target.extensions && channel.target.extensions.KHR_animation_pointer;
            if (channel.target.path !== 'pointer' || !ext) continue;
            const set = pointerSetter(ext.pointer, entry, json);
            if (!set) continue;
            const sampler = def.samplers[channel.sampler];
            const times = (await gltf.parser.getDependency('accessor', sampler.input)).array;
            const output = await gltf.parser.getDependency('accessor', sampler.output);
            entry.pointers.push({ times, values: output.array, width: output.itemSize, set, out: new Array(output.itemSize) });
        }
    }
    return entry;
}

function now() {
    return clock.paused ? clock.pausedAt : clock.offset + performance.now() / 1000 - clock.base;
}

function setNow(t) {
    clock.offset = t;
    clock.base = performance.now() / 1000;
    if (clock.paused) clock.pausedAt = t;
}

function showTime() {
    if (!(showLength > 0)) return 0;
    const t = now() % showLength;
    return t < 0 ? t + showLength : t;
}

// The scene playing at show time `t` and how far into it.
function sceneAt(t) {
    let start = 0;
    for (const s of scenes) {
        if (s.seconds > 0 && t < start + s.seconds) return [s, t - start];
        start += s.seconds;
    }
    const last = scenes[scenes.length - 1];
    return [last, last ? last.seconds : 0];
}

function syncMusic(t) {
    if (!music || !(music.duration > 0)) return;
    if (clock.paused) {
        if (!music.paused) music.pause();
        return;
    }
    if (Math.abs(music.currentTime - t) > 0.25) music.currentTime = Math.min(t, music.duration);
    if (music.paused || music.ended) {
        music.play().then(() => { if (note.dataset.sound) { note.textContent = ''; delete note.dataset.sound; } })
            .catch(() => { note.dataset.sound = '1'; note.textContent = 'Press a key or click for sound'; });
    }
}

function draw() {
    const width = window.innerWidth, height = window.innerHeight;
    const canvas = renderer.domElement;
    if (canvas.width !== width || canvas.height !== height) renderer.setSize(width, height, false);
    const t = showTime();
    const [entry, local] = sceneAt(t);
    renderer.setScissorTest(false);
    renderer.setClearColor(entry ? entry.backdrop : new THREE.Color(0, 0, 0), 1);
    renderer.clear();
    if (entry) {
        if (entry.mixer) entry.mixer.setTime(local);
        for (const p of entry.pointers) p.set(sample(p.times, p.values, p.width, local, p.out));
        const fa = entry.frame[1] > 0 ? entry.frame[0] / entry.frame[1] : 4 / 3;
        const va = width / height;
        if (entry.camera) {
            // Horizontal half-extent fa / zoom at distance 1, square pixels.
            const half = fa * Math.tan(entry.yfov / 2) / va;
            entry.camera.fov = 2 * Math.atan(half) * 180 / Math.PI;
            entry.camera.aspect = va;
            entry.camera.near = entry.near;
            entry.camera.far = 1e7;
            entry.camera.updateProjectionMatrix();
            renderer.render(entry.root, entry.camera);
        }
        const band = va / fa;
        if (band < 1) {
            const bar = Math.round(height * (1 - band) / 2);
            renderer.setScissorTest(true);
            renderer.setClearColor(0x000000, 1);
            renderer.setScissor(0, 0, width, bar);
            renderer.clear();
            renderer.setScissor(0, height - bar, width, bar);
            renderer.clear();
            renderer.setScissorTest(false);
        }
    }
    syncMusic(t);
    window.zelvorShowTime = t;
    window.zelvorReady = true;
}

function loop() {
    draw();
    requestAnimationFrame(loop);
}

// "#t=SECONDS" starts there; "&paused" holds that moment.
function applyAddress() {
    const params = new URLSearchParams(location.hash.replace(/^#/, ''));
    const t = parseFloat(params.get('t'));
    clock.paused = params.has('paused');
    clock.keyPaused = false;
    setNow(Number.isFinite(t) ? t : 0);
    if (!note.dataset.sound) note.textContent = '';
    window.zelvorReady = false;
}

function pauseByKey() {
    clock.pausedAt = now();
    clock.paused = !clock.paused;
    clock.keyPaused = clock.paused;
    if (!clock.paused) setNow(clock.pausedAt);
    note.textContent = clock.paused ? 'Paused' : '';
}

window.addEventListener('keydown', (e) => {
    if (e.key === ' ') pauseByKey();
    else if (e.key === 'ArrowLeft') setNow(now() - 5);
    else if (e.key === 'ArrowRight') setNow(now() + 5);
    else if (e.key === 'Home') setNow(0);
    else return;
    e.preventDefault();
});
window.addEventListener('click', () => { if (music && !clock.paused) music.play().catch(() => {}); });
window.addEventListener('hashchange', applyAddress);

async function start() {
    try {
        const gltf = await new GLTFLoader().parseAsync(bytesOf(document.getElementById('show').textContent).buffer, '');
        for (let i = 0; i < gltf.scenes.length; i++) scenes.push(await prepareScene(gltf, i));
        showLength = scenes.reduce((sum, s) => sum + s.seconds, 0);
        applyAddress();
        loop();
    } catch (error) {
        note.textContent = 'This page could not play its show: ' + error;
        window.zelvorError = String(error);
    }
}

start();
