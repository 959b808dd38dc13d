// The web build's pause panel and level chooser on a phone in headless Chromium, as pictures in
// VX_SHOTS (tools/screenshots.sh runs it). A player part of the way through: level 6 open, the rest locked.
"use strict";
const path = require("node:path");
const w = require(path.join(__dirname, "..", "..", "tests", "web", "support"));

const progress = '{"Level": 6, "Best.1": 2017, "Best.2": 2617, "Best.3": 4350, "Best.4": 6120, "Best.5": 9480,' +
                 ' "Card.boundary": 1, "Card.bouncy": 1, "Card.ice": 1, "Card.mill": 1, "Card.switch": 1,' +
                 ' "Card.magnet": 1, "Card.colors": 1}\n';

async function tap(page, touch, name) {
  const b = w.buttonCentre(await w.state(page), name);
  await touch.tap(b.x, b.y);
  await w.advance(page, 20);
}

(async () => {
  const server = await w.serve();
  const browser = await w.launch();
  try {
    const { context, page } = await w.phone(browser);
    await page.goto(server.url);
    await w.firstFrame(page);
    await page.evaluate((text) => new Promise((resolve, reject) => {
      Module.FS.writeFile("/home/web_user/.local/share/vexalune/settings.json", text);
      Module.FS.syncfs(false, (err) => (err ? reject(err) : resolve()));
    }), progress);
    await page.reload();
    await w.firstFrame(page);
    await w.holdClock(page);
    const touch = await w.Touch.on(page);
    await tap(page, touch, "StartGame");
    // Level 6 turning for a moment, then paused.
    await touch.start(1, w.PHONE.width * 0.8, w.PHONE.height * 0.5);
    await w.advance(page, 40);
    await touch.end(1);
    await tap(page, touch, "PauseButton");
    await w.screenshot(page, "web-pause-phone");
    await tap(page, touch, "Levels");
    await w.screenshot(page, "web-levels-phone");
    for (const name of ["web-pause-phone", "web-levels-phone"]) console.log(path.join(process.env.VX_SHOTS || "", name + ".png"));
    if (page.errors.length) throw new Error("the page reported: " + page.errors.join("; "));
    await context.close();
  } finally {
    await browser.close();
    server.stop();
  }
})().catch((e) => {
  console.error("screenshots.js: " + (e.stack || e));
  process.exit(1);
});
