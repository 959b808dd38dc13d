// The web build's budget figures, in headless Chromium from a server on 127.0.0.1:
//   download  what a first visit fetches, as served compressed (brotli, and gzip for a host without it)
//   first     the first frame after navigation, a new browser context each run (nothing cached), median
//   memory    the heap in use and the wasm memory over a session of play (default 600 s of wall time)
// usage: node bench/web.js [SITE] [--runs N] [--session SECONDS]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const w = require(path.join(__dirname, "..", "tests", "web", "support.js"));

const args = process.argv.slice(2);
const opt = (name, dflt) => { const i = args.indexOf(name); return i >= 0 ? Number(args[i + 1]) : dflt; };
const site = args[0] && !args[0].startsWith("--") ? path.resolve(args[0]) : w.SITE;
const runs = opt("--runs", 9), session = opt("--session", 600);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const kb = (n) => (n / 1024).toFixed(0) + " KB";

function download() {
  const sw = fs.readFileSync(path.join(site, "sw.js"), "utf8");
  const files = JSON.parse(sw.match(/const FILES = (\[.*\]);/)[1]).filter((f) => f !== "./").concat(["sw.js"]);
  let raw = 0, br = 0, gz = 0;
  for (const f of files) {
    const p = path.join(site, f);
    const size = fs.statSync(p).size;
    raw += size;
    br += fs.existsSync(p + ".br") ? fs.statSync(p + ".br").size : size;
    gz += fs.existsSync(p + ".gz") ? fs.statSync(p + ".gz").size : size;
  }
  console.log(`download: ${files.length} files, ${kb(raw)} as they are, ${kb(br)} brotli, ${kb(gz)} gzip (budget 1024 KB compressed)`);
}

async function firstFrames(browser, url) {
  const cold = [], warm = [];
  for (let i = 0; i < runs; i++) {
    const { context, page } = await w.phone(browser, 2);
    await page.goto(url);
    await w.firstFrame(page);
    cold.push(await page.evaluate(() => window.vexalune.firstFrameAt));
    // A second visit: the service worker serves everything from its cache.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await w.firstFrame(page);
    warm.push(await page.evaluate(() => window.vexalune.firstFrameAt));
    await context.close();
  }
  console.log(`first frame after navigation: median ${median(cold).toFixed(0)} ms first visit, ${median(warm).toFixed(0)} ms from the offline copy ` +
              `(${runs} runs each, alternating; range ${Math.min(...cold).toFixed(0)}-${Math.max(...cold).toFixed(0)} ms first visit)`);
}

async function memory(browser, url) {
  const { context, page } = await w.phone(browser, 2);
  await page.goto(url);
  await w.firstFrame(page);
  const touch = await w.Touch.on(page);
  const sample = () => page.evaluate(() => ({ heap: Module._vx_heap_in_use(), memory: Module.HEAP8.length, t: Module._vx_time(),
                                              js: performance.memory ? performance.memory.usedJSHeapSize : 0 }));
  const start = await sample();
  const play = w.buttonCentre(await w.state(page), "StartGame");
  await touch.tap(play.x, play.y);
  const samples = [];
  const began = Date.now();
  let side = 0;
  // A player who keeps turning one way, then the other: levels are lost and reloaded over and over.
  while (Date.now() - began < session * 1000) {
    await touch.start(1, w.PHONE.width * (side ? 0.2 : 0.8), w.PHONE.height / 2);
    await page.waitForTimeout(1500);
    await touch.end(1);
    side ^= 1;
    if (samples.length === 0 || Date.now() - samples[samples.length - 1].at > 30000) samples.push({ ...(await sample()), at: Date.now() });
  }
  const end = await sample();
  const scenes = (await w.events(page, "scene")).length;
  console.log(`memory over ${session} s of play (${end.t.toFixed(0)} s of game time, ${scenes} scene loads in the last events kept):`);
  console.log(`  wasm memory ${kb(start.memory)} at the first frame, ${kb(end.memory)} at the end (grew: ${end.memory > start.memory ? "yes" : "no"})`);
  const after = samples.slice(1).map((s) => s.heap);
  console.log(`  heap in use ${kb(start.heap)} at the first frame; in play ${kb(Math.min(...after, end.heap))}-${kb(Math.max(...after, end.heap))}, ${kb(end.heap)} at the end`);
  if (end.js) console.log(`  page's JavaScript heap ${kb(start.js)} at the first frame, ${kb(end.js)} at the end`);
  await context.close();
}

(async () => {
  download();
  const server = await w.serve(site);
  const browser = await w.launch();
  try {
    if (runs > 0) await firstFrames(browser, server.url);
    if (session > 0) await memory(browser, server.url);
  } finally {
    await browser.close();
    server.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
