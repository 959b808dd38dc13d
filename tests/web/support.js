// What the browser tests share: the site served on 127.0.0.1, Debian's Chromium driven by
// playwright-core, a phone-sized touch context, touches through the DevTools protocol, the game's own
// state and clock, and a small PNG reader for checking pixels by region.
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { chromium } = require("playwright-core");

const ROOT = path.resolve(__dirname, "..", "..");
const SITE = process.env.VX_SITE || path.join(ROOT, "build-web", "site");
const SHOTS = process.env.VX_SHOTS || path.join(path.dirname(SITE), "screens");
const PHONE = { width: 390, height: 844 };

function findChromium() {
  if (process.env.VX_CHROMIUM) return process.env.VX_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      try { fs.accessSync(p, fs.constants.X_OK); return p; } catch (e) { /* next */ }
    }
  }
  throw new Error("no chromium on PATH (make web installs Debian's; VX_CHROMIUM names another)");
}

/// Serves `dir` with the project's own server; resolves to its address and a stop function.
function serve(dir = SITE) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [path.join(ROOT, "tools", "web", "serve.py"), dir, "0"],
                         { env: { ...process.env, VX_SERVE_QUIET: "1" }, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    server.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ url: m[0], stop: () => server.kill() });
    });
    server.on("exit", (code) => reject(new Error("the server ended (" + code + "): " + out)));
  });
}

async function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    // WebGL2 through SwiftShader; no calls home, which this machine's network refuses anyway.
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"],
  });
}

async function phone(browser, dpr = 2, extra = {}) {
  const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: dpr, hasTouch: true, isMobile: true, ...extra });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  page.on("console", (m) => { if (m.type() === "error") page.errors.push(m.text()); });
  return { context, page };
}

async function firstFrame(page, timeout = 30000) {
  await page.waitForFunction(() => window.vexalune && window.vexalune.firstFrameAt !== null, null, { timeout });
}

const state = (page) => page.evaluate(() => window.vexalune.state());
const events = (page, kind) => page.evaluate((k) => window.vexalune.events.filter((e) => !k || e.event === k), kind);

/// The game's clock in the test's hands: frames advance only when asked, 1/60 s each.
async function holdClock(page) {
  await page.evaluate(() => window.vexalune.holdClock(true));
}

/// Advances the held clock until the game time reaches `t`.
async function advanceTo(page, t) {
  for (;;) {
    const now = await page.evaluate(() => Module._vx_time());
    if (now >= t - 1e-6) return now;
    const frames = Math.max(1, Math.ceil((t - now) * 60 - 1e-6));
    await page.evaluate((n) => window.vexalune.advance(n), frames);
    await page.waitForFunction(([from, n]) => Module._vx_time() >= from + n / 60 - 1e-6, [now, frames], { polling: 10 });
  }
}

/// Advances the held clock by `frames` frames, paused ones too (game time stands still in those).
async function advance(page, frames) {
  const from = await page.evaluate(() => Module._vx_real_time());
  await page.evaluate((n) => window.vexalune.advance(n), frames);
  await page.waitForFunction(([f, n]) => Module._vx_real_time() >= f + n / 60 - 1e-6, [from, frames], { polling: 10 });
}

/// Fingers through the DevTools protocol: each call lists every finger still down, as a screen does.
class Touch {
  constructor(cdp) { this.cdp = cdp; this.down = new Map(); }
  static async on(page) { return new Touch(await page.context().newCDPSession(page)); }
  points() { return [...this.down].map(([id, p]) => ({ x: p.x, y: p.y, id })); }
  async start(id, x, y) { this.down.set(id, { x, y }); await this.cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: this.points() }); }
  async move(id, x, y) { this.down.set(id, { x, y }); await this.cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: this.points() }); }
  // The protocol lifts one finger when a touchMove lists one fewer (Chromium lifts the one that went
  // down first, whichever is left out); touchEnd lifts the last one.
  async end(id) {
    this.down.delete(id);
    const rest = this.points();
    await this.cdp.send("Input.dispatchTouchEvent", rest.length ? { type: "touchMove", touchPoints: rest } : { type: "touchEnd", touchPoints: [] });
  }
  async tap(x, y, id = 90) { await this.start(id, x, y); await this.end(id); }
}

function buttonCentre(s, name) {
  const b = s.buttons.find((x) => x.name === name);
  if (!b) throw new Error("no button " + name + " on screen: " + s.buttons.map((x) => x.name).join(", "));
  return { x: (b.rect[0] + b.rect[2]) / 2, y: (b.rect[1] + b.rect[3]) / 2, rect: b.rect };
}

const angleOf = (s, name) => (s.objects.find((o) => o.name === name) || { angle: NaN }).angle;

/// A stored pointer script (times in seconds, x and y in pixels of the headless 1080 x 1920 screen).
function readSolution(stem) {
  const text = fs.readFileSync(path.join(ROOT, "assets", "solutions", stem + ".input"), "utf8");
  const out = [];
  for (const line of text.split("\n")) {
    const w = line.split("#")[0].trim().split(/\s+/);
    if (w[0] === "") continue;
    out.push({ t: Number(w[0]), verb: w[1], x: w[2] !== undefined ? Number(w[2]) : undefined, y: w[3] !== undefined ? Number(w[3]) : undefined });
  }
  return out;
}

/// A PNG as RGB rows (8-bit RGB or RGBA, no interlacing: what Chromium writes).
function readPng(buf) {
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), kind = buf.toString("ascii", pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === "IHDR") { width = body.readUInt32BE(0); height = body.readUInt32BE(4); type = body[9]; }
    if (kind === "IDAT") idat.push(body);
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= bpp ? px[y * stride + x - bpp] : 0, b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? px[(y - 1) * stride + x - bpp] : 0;
      let p = v;
      if (f === 1) p = v + a; else if (f === 2) p = v + b; else if (f === 3) p = v + ((a + b) >> 1);
      else if (f === 4) { const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c); p = v + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c); }
      px[y * stride + x] = p & 255;
    }
  }
  return { width, height, at: (x, y) => { const i = y * stride + x * bpp; return [px[i], px[i + 1], px[i + 2]]; } };
}

/// The share of pixels in a region (CSS pixels of the page) for which `test` holds.
function share(img, scale, [x0, y0, x1, y1], test) {
  let hit = 0, all = 0;
  const step = Math.max(1, Math.round(scale));
  for (let y = Math.round(y0 * scale); y < Math.round(y1 * scale); y += step)
    for (let x = Math.round(x0 * scale); x < Math.round(x1 * scale); x += step) {
      all++;
      if (test(img.at(x, y))) hit++;
    }
  return all ? hit / all : 0;
}

async function screenshot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, name + ".png");
  const buf = await page.screenshot({ path: file });
  return readPng(buf);
}

module.exports = { ROOT, SITE, PHONE, serve, launch, phone, firstFrame, state, events, holdClock, advance, advanceTo,
                   Touch, buttonCentre, angleOf, readSolution, share, screenshot };
