// Firefox ESR for the page's tests, driven by puppeteer-core through
// WebDriver BiDi (no browser of its own is downloaded): one request a line
// on standard input, as JSON, one answer a line on standard output.
//   {"goto": URL}                      opens URL; answers {"value": null}
//   {"script": BODY, "args": [...]}    runs BODY as a function's body with
//                                      arguments (awaited); {"value": ...}
// A failure answers {"error": "..."}.
"use strict";
const puppeteer = require("puppeteer-core");
const readline = require("readline");

async function Main() {
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: process.env.LANGUIDE_FIREFOX || "/usr/bin/firefox-esr", headless: true,
    extraPrefsFirefox: { "network.proxy.type": 0, "app.update.enabled": false, "browser.shell.checkDefaultBrowser": false },
  });
  const page = await browser.newPage();
  const answer = (reply) => process.stdout.write(JSON.stringify(reply) + "\n");
  answer({ value: "ready" });
  for await (const line of readline.createInterface({ input: process.stdin })) {
    const ask = JSON.parse(line);
    try {
      if (ask.goto !== undefined) {
        await page.goto("about:blank");
        await page.goto(ask.goto);
        answer({ value: null });
      } else {
        // An expression, not a function: the page's content security policy
        // allows no eval of its own.
        const value = await page.evaluate(`(async function () { ${ask.script} }).apply(null, ${JSON.stringify(ask.args)})`);
        answer({ value: value === undefined ? null : value });
      }
    } catch (error) {
      answer({ error: String(error && error.message || error) });
    }
  }
  await browser.close();
}

Main().catch((error) => {
  process.stderr.write(`firefox_bridge: ${error && error.stack || error}\n`);
  process.exit(1);
});
