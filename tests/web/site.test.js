// The web build in headless Chromium on a phone-sized touch screen: the menu's pixels, Play, the turn
// under a held finger, a level won by touch, the saved level after a reload, the browser's own link and
// share services, and a start with the network gone.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const w = require("./support");

let server, browser;
before(async () => {
  server = await w.serve();
  browser = await w.launch();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

// Colours of the menu as the native picture tests name them.
const warm = ([r, g, b]) => r > 110 && r > b + 20 && r >= g;
const cream = ([r, g, b]) => r > 225 && g > 210 && b > 180;
const yellow = ([r, g, b]) => r > 170 && g > 130 && b < 90;
const green = ([r, g, b]) => g > 150 && g > r + 50 && g > b + 20;
const blue = ([r, g, b]) => b > 170 && b > r + 60;

// A phone on the menu with the game's clock held and a finger ready; `play` is where Play sits.
async function onMenu() {
  const { context, page } = await w.phone(browser);
  await page.goto(server.url);
  await w.firstFrame(page);
  await w.holdClock(page);
  const touch = await w.Touch.on(page);
  const play = w.buttonCentre(await w.state(page), "StartGame");
  return { context, page, touch, play };
}

for (const dpr of [2, 3]) {
  test(`the menu fills a phone screen at device pixel ratio ${dpr}`, async () => {
    const { context, page } = await w.phone(browser, dpr);
    await page.goto(server.url);
    await w.firstFrame(page);
    await w.holdClock(page);
    await w.advance(page, 30);
    const s = await w.state(page);
    // The drawable is the screen's own pixels, not the CSS ones.
    assert.equal(s.width, w.PHONE.width * dpr);
    assert.equal(s.height, w.PHONE.height * dpr);
    assert.equal(s.texts.LevelText, "Level 1");
    const img = await w.screenshot(page, `menu-dpr${dpr}`);
    assert.equal(img.width, w.PHONE.width * dpr);
    const W = w.PHONE.width, H = w.PHONE.height;
    assert.ok(w.share(img, dpr, [0, 0, W, H * 0.04], warm) > 0.9, "the top of the screen is the warm dusk sky");
    assert.ok(w.share(img, dpr, [W * 0.1, H * 0.05, W * 0.9, H * 0.14], cream) > 0.08, "the title is drawn");
    assert.ok(w.share(img, dpr, [W * 0.3, H * 0.14, W * 0.7, H * 0.19], yellow) > 0.05, "the saved level is drawn");
    const play = w.buttonCentre(s, "StartGame").rect;
    assert.ok(w.share(img, dpr, play, green) > 0.6, "Play is a green button");
    for (const name of ["MoreGame", "RateUs", "Share"])
      assert.ok(w.share(img, dpr, w.buttonCentre(s, name).rect, blue) > 0.5, `${name} is a blue button`);
    assert.deepEqual(page.errors.filter((e) => !/favicon/.test(e)), []);
    await context.close();
  });
}

test("a held finger turns the puzzle as on the desktop; a second finger steers until it lifts", async () => {
  const { context, page, touch, play } = await onMenu();
  await touch.tap(play.x, play.y);
  await w.advance(page, 2);
  const s = await w.state(page);
  assert.equal(s.scene, 1, "Play starts the saved level");
  const a0 = w.angleOf(s, "Puzzle");
  const turned = async () => w.angleOf(await w.state(page), "Puzzle") - a0;
  const expect = async (degrees, why) => {
    const got = await turned();
    assert.ok(Math.abs(got - degrees) < 0.2, `${why}: turned ${got}, expected ${degrees}`);
  };

  // Right half: counter-clockwise at 50 degrees a second of game time, as the headless runner turns it.
  await touch.start(1, w.PHONE.width * 0.8, w.PHONE.height * 0.5);
  await w.advance(page, 30);
  await expect(25, "half a second on the right half");
  // The latest finger steers (the desktop's rule too). The protocol lifts fingers in the order they
  // went down, so the first lifts here: the second keeps the turn it has.
  await touch.start(2, w.PHONE.width * 0.2, w.PHONE.height * 0.5);
  await w.advance(page, 15);
  await expect(12.5, "a second finger on the left half");
  await touch.end(1);
  await w.advance(page, 15);
  await expect(0, "the second finger after the first lifted");
  await touch.end(2);
  await w.advance(page, 15);
  await expect(0, "the puzzle stops when the last finger lifts");
  assert.equal((await w.events(page, "scene")).length, 2, "no reload on the way");
  await context.close();
});

test("level 1 is won by touch following its stored solution, and a reload shows the next level", async () => {
  const { context, page, touch, play } = await onMenu();
  // The level loads on the next frame: the script's time 0 is that frame's.
  await touch.tap(play.x, play.y);
  const start = (await page.evaluate(() => Module._vx_time())) + 1 / 60;
  const sx = w.PHONE.width / 1080, sy = w.PHONE.height / 1920;
  for (const e of w.readSolution("level01")) {
    if (e.t > 0) await w.advanceTo(page, start + e.t);
    const y = e.y !== undefined ? e.y * sy : w.PHONE.height / 2;
    if (e.verb === "down") await touch.start(1, e.x * sx, y);
    else if (e.verb === "move") await touch.move(1, e.x * sx, y);
    else if (e.verb === "up") await touch.end(1);
  }
  await w.screenshot(page, "level01-won-dpr2");
  await w.advance(page, 4 * 60);
  const scenes = await w.events(page, "scene");
  assert.deepEqual(scenes.map((e) => e.index), [0, 1, 2], "the menu, level 1, then level 2 after the win");
  const saved = (await w.events(page, "prefs")).filter((e) => e.key === "Level");
  assert.deepEqual(saved.map((e) => e.value), [2], "the saved level advanced once");
  assert.deepEqual(await w.events(page, "error"), []);
  // The saved level reaches IndexedDB, then a new page load reads it back.
  await page.waitForFunction(() => window.vexalune.saved > 0);
  await page.reload();
  await w.firstFrame(page);
  assert.equal((await w.state(page)).texts.LevelText, "Level 2");
  await context.close();
});

test("links open a new tab without an opener and shares go to the system's share sheet", async () => {
  const { context, page } = await w.phone(browser);
  await page.addInitScript(() => {
    window.calls = [];
    window.open = (...args) => { window.calls.push(["open", ...args]); return null; };
    navigator.share = (data) => { window.calls.push(["share", data]); return Promise.resolve(); };
    navigator.canShare = () => true;
  });
  await page.goto(server.url);
  await w.firstFrame(page);
  const touch = await w.Touch.on(page);
  const s = await w.state(page);
  for (const name of ["MoreGame", "RateUs", "Share"]) {
    const b = w.buttonCentre(s, name);
    await touch.tap(b.x, b.y);
  }
  await page.waitForFunction(() => window.calls.length >= 3);
  const calls = await page.evaluate(() => window.calls);
  const urls = (await w.events(page, "url")).map((e) => e.url);
  const shares = await w.events(page, "share");
  assert.equal(urls.length, 2);
  assert.ok(urls.every((u) => u.startsWith("https://")), urls.join(" "));
  assert.deepEqual(calls, [["open", urls[0], "_blank", "noopener"], ["open", urls[1], "_blank", "noopener"],
                           ["share", { title: shares[0].title, text: shares[0].text }]]);
  assert.ok(shares[0].text.length > 0);
  assert.equal((await w.state(page)).panel, undefined, "the system's sheet took the share: no panel");
  await context.close();
});

test("without a system share sheet the panel's Copy writes the browser's clipboard", async () => {
  const { context, page } = await w.phone(browser);
  await page.addInitScript(() => {
    window.copied = [];
    delete Navigator.prototype.share;
    delete Navigator.prototype.canShare;
    Object.defineProperty(navigator, "clipboard", { value: { writeText: (t) => { window.copied.push(t); return Promise.resolve(); } } });
  });
  await page.goto(server.url);
  await w.firstFrame(page);
  const touch = await w.Touch.on(page);
  const b = w.buttonCentre(await w.state(page), "Share");
  await touch.tap(b.x, b.y);
  await page.waitForFunction(() => window.vexalune.state().panel);
  const panel = (await w.state(page)).panel;
  await touch.tap((panel.copy[0] + panel.copy[2]) / 2, (panel.copy[1] + panel.copy[3]) / 2);
  await page.waitForFunction(() => window.copied.length > 0);
  const shares = await w.events(page, "share");
  assert.deepEqual(await page.evaluate(() => window.copied), [shares[0].text]);
  await context.close();
});

test("after one visit the game starts with the network gone", async () => {
  const { context, page } = await w.phone(browser);
  await page.goto(server.url);
  await w.firstFrame(page);
  // The worker has cached the whole version and controls the page.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await context.setOffline(true);
  await page.reload();
  await w.firstFrame(page);
  assert.equal((await w.state(page)).scene, 0);
  await context.close();
});

test("a damaged settings file is set aside, never over an earlier copy, and the last good level returns", async () => {
  const { context, page } = await w.phone(browser);
  const dir = "/home/web_user/.local/share/vexalune";
  // What the game finds on IndexedDB at its next start, written the way a damaged save would look.
  const store = (files) => page.evaluate(([d, f]) => new Promise((resolve, reject) => {
    for (const [name, text] of Object.entries(f)) Module.FS.writeFile(d + "/" + name, text);
    Module.FS.syncfs(false, (err) => (err ? reject(err) : resolve()));
  }), [dir, files]);
  const listing = () => page.evaluate((d) => Module.FS.readdir(d).filter((n) => !n.startsWith(".")).sort(), dir);
  // As bytes: the file system's text decoding would stop at a NUL.
  const read = async (name) => Buffer.from(await page.evaluate(([d, n]) => Array.from(Module.FS.readFile(d + "/" + n)), [dir, name])).toString("latin1");

  await page.goto(server.url);
  await w.firstFrame(page);
  await store({ "settings.json": '{"Level": 4}\n', "settings.json.bak": '{"Level": 4}\n' });
  await page.reload();
  await w.firstFrame(page);
  assert.equal((await w.state(page)).texts.LevelText, "Level 4");

  for (const [round, garbage] of [[0, '{"Level": 4'], [1, "\u0000\u0001 not settings"]]) {
    await store({ "settings.json": garbage });
    await page.reload();
    await w.firstFrame(page);
    assert.equal((await w.state(page)).texts.LevelText, "Level 4", "the last good copy comes back");
    const errors = await w.events(page, "error");
    assert.equal(errors.length, 1, JSON.stringify(errors));
    assert.match(errors[0].text, /kept it as .*settings\.json\.corrupt/);
    const aside = round === 0 ? "settings.json.corrupt" : "settings.json.corrupt.1";
    assert.ok((await listing()).includes(aside), (await listing()).join(" "));
    assert.equal(await read(aside), garbage, "the damaged file is kept as it was");
  }
  assert.equal(await read("settings.json.corrupt"), '{"Level": 4', "the first copy set aside is still there");
  await context.close();
});

test("turned to landscape mid-level, the drawable follows and the right half still turns the same way", async () => {
  const { context, page, touch, play } = await onMenu();
  await touch.tap(play.x, play.y);
  await w.advance(page, 2);
  await page.setViewportSize({ width: w.PHONE.height, height: w.PHONE.width });
  await w.advance(page, 2);
  let s = await w.state(page);
  assert.deepEqual([s.width, s.height], [w.PHONE.height * 2, w.PHONE.width * 2]);
  const a0 = w.angleOf(s, "Puzzle");
  await touch.start(1, w.PHONE.height * 0.8, w.PHONE.width * 0.5);
  await w.advance(page, 30);
  await touch.end(1);
  await w.advance(page, 1);
  s = await w.state(page);
  assert.ok(Math.abs(w.angleOf(s, "Puzzle") - a0 - 25) < 0.2, `turned ${w.angleOf(s, "Puzzle") - a0}`);
  await w.screenshot(page, "level-landscape-dpr2");
  assert.deepEqual(page.errors.filter((e) => !/favicon/.test(e)), []);
  await context.close();
});

// In a level from the menu by touch, with the clock held; the touch is also the player's first gesture.
async function inLevel(page, touch) {
  const play = w.buttonCentre(await w.state(page), "StartGame");
  await touch.tap(play.x, play.y);
  await w.advance(page, 2);
  assert.equal((await w.state(page)).scene, 1);
}

const time = (page) => page.evaluate(() => Module._vx_time());

test("the browser's back gesture pauses a level and closes the pause; at the menu it asks, and a confirmed back leaves", async () => {
  const { context, page } = await w.phone(browser);
  // A page the player came from, for the back to return to.
  await page.goto(server.url + "manifest.webmanifest");
  await page.goto(server.url);
  await w.firstFrame(page);
  await w.holdClock(page);
  const touch = await w.Touch.on(page);
  await inLevel(page, touch);

  await page.goBack();
  await w.advance(page, 1);
  let s = await w.state(page);
  assert.ok(s.paused, "back opened the pause panel");
  assert.ok(s.buttons.some((b) => b.name === "Continue"));
  assert.equal(page.url(), server.url, "the game's page stays");
  const t = await time(page);
  await w.advance(page, 30);
  assert.ok(Math.abs((await time(page)) - t) < 1e-9, "game time waits while paused");

  // The player touches the page (beside the panel, on no button), and the next back closes it.
  await touch.tap(w.PHONE.width / 2, w.PHONE.height * 0.22);
  await page.goBack();
  await w.advance(page, 1);
  s = await w.state(page);
  assert.equal(s.paused, false, "a second back continues");
  assert.equal(s.scene, 1);

  // At the menu: back asks; Quit leaves for the page before.
  const menu = w.buttonCentre(await w.state(page), "PauseButton");
  await touch.tap(menu.x, menu.y);
  await w.advance(page, 1);
  const toMenu = w.buttonCentre(await w.state(page), "Menu");
  await touch.tap(toMenu.x, toMenu.y);
  await w.advance(page, 2);
  assert.equal((await w.state(page)).scene, 0);
  await page.goBack();
  await w.advance(page, 1);
  s = await w.state(page);
  assert.equal(page.url(), server.url, "the first back at the menu only asks");
  const quit = w.buttonCentre(s, "Quit");
  assert.ok(s.buttons.some((b) => b.name === "Stay"));
  await touch.tap(quit.x, quit.y);
  await page.evaluate(() => window.vexalune.advance(2));
  await page.waitForURL(/manifest\.webmanifest$/);
  await context.close();
});

test("quitting with no page to go back to leaves the game ended, never a blank or frozen page", async () => {
  const { context, page } = await w.phone(browser);
  // A tab opened straight at the game: going back goes nowhere.
  await page.addInitScript(() => { history.go = () => {}; history.back = () => {}; });
  await page.goto(server.url);
  await w.firstFrame(page);
  await w.holdClock(page);
  await page.keyboard.press("Escape");
  await w.advance(page, 1);
  const quit = w.buttonCentre(await w.state(page), "Quit");
  const touch = await w.Touch.on(page);
  await touch.tap(quit.x, quit.y);
  await page.evaluate(() => window.vexalune.advance(2));
  await page.waitForSelector("#problem:not([hidden])");
  assert.match(await page.textContent("#problem"), /ended/);
  await page.waitForFunction(() => window.vexalune.audio().state !== "running");
  await context.close();
});

for (const [what, lose] of [
  ["the tab is hidden", () => {
    Object.defineProperty(document, "hidden", { value: true, configurable: true });
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }],
  ["the window loses the focus", () => { window.dispatchEvent(new FocusEvent("focus")); window.dispatchEvent(new FocusEvent("blur")); }],
  ["the page is left for another", () => window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: true }))],
]) {
  test(`the level pauses when ${what}, and Continue carries on from where it stood`, async () => {
    const { context, page, touch } = await onMenu();
    await inLevel(page, touch);
    // Turning, so a game clock that ran on would show in the angle.
    await touch.start(1, w.PHONE.width * 0.8, w.PHONE.height * 0.5);
    await w.advance(page, 10);
    await page.evaluate(lose);
    await w.advance(page, 1);
    const paused = await w.state(page);
    assert.ok(paused.paused, "paused");
    await w.advance(page, 60);
    const later = await w.state(page);
    assert.equal(later.t, paused.t, "the game clock waits");
    assert.equal(w.angleOf(later, "Puzzle"), w.angleOf(paused, "Puzzle"), "the puzzle waits");
    await touch.end(1);
    const go = w.buttonCentre(later, "Continue");
    await touch.tap(go.x, go.y);
    await w.advance(page, 2);
    assert.equal((await w.state(page)).paused, false);
    assert.deepEqual(await w.events(page, "error"), []);
    await context.close();
  });
}

test("sound starts with the first tap and plays the mixer: not silent, never past its ceiling", async () => {
  const { context, page, touch } = await onMenu();
  assert.equal((await page.evaluate(() => window.vexalune.audio())).state, "none", "no output before a gesture");
  await inLevel(page, touch);
  // The output runs on its own clock; the game's is held, so the level stands still with its bed playing.
  await page.waitForFunction(() => window.vexalune.audio().state === "running" && window.vexalune.audio().frames > 4800,
                             null, { timeout: 20000 });
  let peak = 0;
  for (let i = 0; i < 40 && peak < 0.01; i++) {
    await w.advance(page, 3);
    peak = Math.max(peak, (await page.evaluate(() => window.vexalune.audio())).peak);
  }
  const a = await page.evaluate(() => window.vexalune.audio());
  assert.equal(a.mode, "worklet", "a secure page gets the audio worklet");
  assert.ok(peak > 0.01, `the output is not silent (peak ${peak})`);
  assert.ok(peak <= 0.9, `the output stays under the mixer's ceiling (peak ${peak})`);
  assert.deepEqual((await w.events(page, "log")).filter((e) => /sound/.test(e.text)), [], "no word of missing sound");
  assert.deepEqual(page.errors.filter((e) => !/favicon/.test(e)), []);
  await context.close();
});

test("a browser without audio plays silently and says so once", async () => {
  const { context, page } = await w.phone(browser);
  await page.addInitScript(() => { delete window.AudioContext; delete window.webkitAudioContext; });
  await page.goto(server.url);
  await w.firstFrame(page);
  await w.holdClock(page);
  const touch = await w.Touch.on(page);
  await inLevel(page, touch);
  await w.advance(page, 30);
  const said = (await w.events(page, "log")).filter((e) => /sound/.test(e.text));
  assert.equal(said.length, 1, JSON.stringify(said));
  assert.match(said[0].text, /no audio output; playing silently/);
  assert.deepEqual(await w.events(page, "error"), []);
  assert.equal((await page.evaluate(() => window.vexalune.audio())).state, "none");
  await context.close();
});

for (const [button, mode, shot] of [["Endless", "endless", "endless-1"], ["Daily", "daily", "daily"]]) {
  test(`${button} from the menu proves a level in slices of frames, then plays it without touching the saved level`, async () => {
    const { context, page, touch } = await onMenu();
    const at = w.buttonCentre(await w.state(page), button);
    await touch.tap(at.x, at.y);
    // The proof runs a slice a frame, so the page keeps drawing (the waiting screen) while it works.
    let made = [];
    for (let second = 0; second < 90 && made.length === 0; second++) {
      await w.advance(page, 60);
      made = await w.events(page, "generated");
    }
    assert.equal(made.length, 1, "one level offered");
    assert.equal(made[0].mode, mode);
    if (mode === "endless") assert.equal(made[0].level, 1);
    await w.advance(page, 60);
    const s = await w.state(page);
    assert.match(Object.values(s.texts).join(" "), /Balls 0 \/ \d/, "the level is up, with its ball counter");
    await w.screenshot(page, shot);
    assert.deepEqual((await w.events(page, "prefs")).filter((e) => e.key === "Level"), [], "\"Level\" is never written");
    assert.deepEqual(await w.events(page, "error"), []);
    await context.close();
  });
}

// A notched phone held sideways: the browser's safe-area insets reach the layout, every button the
// page reports stays out of them, and pressing one still works.
test("on a notched phone the buttons keep out of the notch and the home bar", async () => {
  const { context, page } = await w.phone(browser, 3, { viewport: { width: 844, height: 390 } });
  const cdp = await context.newCDPSession(page);
  const insets = { top: 0, right: 47, bottom: 21, left: 47 };
  await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets });
  await page.goto(server.url);
  await w.firstFrame(page);
  await w.holdClock(page);
  await w.advance(page, 35);  // the insets are read again twice a second
  const inside = (s) => {
    assert.deepEqual(s.safe.map(Math.round), [insets.top, insets.right, insets.bottom, insets.left]);
    for (const b of s.buttons)
      assert.ok(b.rect[0] >= insets.left - 0.5 && b.rect[2] <= 844 - insets.right + 0.5 && b.rect[3] <= 390 - insets.bottom + 0.5,
                `${b.name} at ${b.rect.map(Math.round)} reaches under the notch or the bar`);
  };
  let s = await w.state(page);
  inside(s);
  await w.screenshot(page, "menu-notch-844x390");
  const touch = await w.Touch.on(page);
  const levels = w.buttonCentre(s, "Levels");
  await touch.tap(levels.x, levels.y);
  await w.advance(page, 20);
  s = await w.state(page);
  assert.equal(s.name, "Levels");
  inside(s);
  await w.screenshot(page, "levels-notch-844x390");
  assert.deepEqual(page.errors.filter((e) => !/favicon/.test(e)), []);
  await context.close();
});
