import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { SCRIPT_PATH, STYLE_PATH, nav, openConsole, startSession } from './harness.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(() => session.close());

// Drives every control of every page, then checks what the page script did along the way.
test('the console loads only its three files and uses no timer, storage, cookie, network or host API', async () => {
  const c = await openConsole(session);
  const { page } = c;
  const messages = [];
  page.on('console', (m) => messages.push(`${m.type()}: ${m.text()}`));

  // Each control is clicked from a fresh look at the page: a click may switch pages (then the loop
  // comes back) or show new controls (then they are clicked too). A control is known by its text and
  // its place among controls of the same text.
  const pages = ['总览', '模型工作区', 'API 密钥', '调用记录', '账户'];
  const clicked = [];
  for (const label of pages) {
    await nav(page, label);
    if (label === '模型工作区') await page.getByLabel('搜索模型').pressSequentially('gpt');
    const done = new Set();
    for (;;) {
      const controls = await page.locator('.desktop-main button').evaluateAll((els) => {
        const seen = new Map();
        return els.map((e, index) => {
          const text = e.textContent.trim() || e.getAttribute('aria-label');
          const n = seen.get(text) ?? 0;
          seen.set(text, n + 1);
          return { key: `${text}#${n}`, text, index, visible: e.checkVisibility() };
        });
      });
      const next = controls.find((b) => b.visible && !done.has(b.key));
      if (!next) break;
      done.add(next.key);
      clicked.push(`${label}: ${next.text}`);
      await page.locator('.desktop-main button').nth(next.index).click();
      const current = await page.locator('.desktop-sidebar nav button.active').textContent();
      if (current !== label) await nav(page, label);
    }
  }
  // The loop reached the controls that a page switch or a state change used to hide from it.
  for (const control of ['总览: 探索模型', '总览: 打开模型工作区', '总览: 查看全部', 'API 密钥: 已保存', 'API 密钥: 停用', '模型工作区: 视频', '账户: 支付宝'])
    assert.ok(clicked.includes(control), `${control} was clicked`);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');

  const base = new URL(session.base);
  assert.deepEqual(c.requests.map((u) => new URL(u).pathname).sort(), ['/', SCRIPT_PATH, STYLE_PATH].sort());
  assert.ok(c.requests.every((u) => new URL(u).origin === base.origin));
  assert.deepEqual(await page.evaluate(() => window.__forbidden), []);
  assert.deepEqual(c.errors, []);
  assert.deepEqual(c.downloads, [], 'no file was handed to the browser to save');
  assert.deepEqual(messages, []);
  assert.equal(page.url(), session.base, 'no navigation happened');
  assert.equal(c.context.pages().length, 1, 'no window was opened');

  // The traps themselves are live: the same calls from the page are caught.
  const caught = await page.evaluate(() => {
    setTimeout(() => {}, 0);
    void localStorage;
    void document.cookie;
    return window.__forbidden;
  });
  assert.deepEqual(caught, ['setTimeout', 'localStorage', 'cookie']);
  await c.close();
});

test('the page renders into #root without any request beyond its own files, even when everything else is blocked', async () => {
  // Fonts, images or a favicon would show up here as extra requests.
  const c = await openConsole(session, { width: 960, height: 640 });
  await nav(c.page, '模型工作区');
  await nav(c.page, 'API 密钥');
  await c.page.getByRole('button', { name: '创建新密钥' }).click();
  assert.equal(c.requests.length, 3);
  assert.equal(await c.page.locator('#root > .desktop-shell').count(), 1);
  await c.close();
});
