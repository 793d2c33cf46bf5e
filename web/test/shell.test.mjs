import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SCRIPT_PATH, STYLE_PATH, nav, openConsole, startSession, texts } from './harness.mjs';

const NAV = [
  { id: 'dashboard', label: '总览', icon: 'chart-no-axes-combined', heading: '下午好，岫禾用户' },
  { id: 'models', label: '模型工作区', icon: 'layout-grid', heading: '模型工作区' },
  { id: 'keys', label: 'API 密钥', icon: 'key-round', heading: 'API 密钥' },
  { id: 'logs', label: '调用记录', icon: 'file-clock', heading: '调用记录' },
  { id: 'wallet', label: '账户', icon: 'circle-dollar-sign', heading: '账户与余额' },
];

let session;
before(async () => {
  session = await startSession();
});
after(() => session.close());

async function shellState(page) {
  return page.evaluate(() => ({
    navClasses: [...document.querySelectorAll('.desktop-sidebar nav button')].map((b) => b.getAttribute('class')),
    crumb: [...document.querySelectorAll('.desktop-topbar > div:first-child > *')].map((e) => [e.tagName, e.textContent]),
    pages: [...document.querySelectorAll('.desktop-main > *')].map((e) => e.className),
    heading: document.querySelector('.desktop-page h1')?.textContent,
  }));
}

describe('entry document', () => {
  test('is served with CR LF line ends and the exact head and body structure', async () => {
    const res = await fetch(session.base);
    assert.equal(res.status, 200);
    const raw = await res.text();
    assert.match(raw, /^<!doctype html>\r\n/i);
    assert.ok(raw.endsWith('\r\n'));
    assert.doesNotMatch(raw.replace(/\r\n/g, ''), /[\r\n]/, 'every line end is CR LF');

    const c = await openConsole(session);
    const doc = await c.page.evaluate(() => ({
      doctype: document.doctype?.name,
      lang: document.documentElement.getAttribute('lang'),
      head: [...document.head.children].map((e) => [e.tagName, ...[...e.attributes].map((a) => `${a.name}=${a.value}`).sort()]),
      title: document.title,
      body: [...document.body.children].map((e) => `${e.tagName}#${e.id}`),
    }));
    await c.close();
    assert.deepEqual(doc, {
      doctype: 'html',
      lang: 'zh-CN',
      head: [
        ['META', 'charset=UTF-8'],
        ['META', 'content=width=device-width, initial-scale=1.0', 'name=viewport'],
        ['META', 'content=#060817', 'name=theme-color'],
        ['TITLE'],
        ['SCRIPT', 'crossorigin=', `src=${SCRIPT_PATH}`, 'type=module'],
        ['LINK', 'crossorigin=', `href=${STYLE_PATH}`, 'rel=stylesheet'],
      ],
      title: '岫禾AI',
      body: ['DIV#root'],
    });
  });
});

describe('console shell', () => {
  test('start state: dashboard current, brand, footer and top bar', async () => {
    const c = await openConsole(session);
    const { page } = c;
    assert.deepEqual(await shellState(page), {
      navClasses: ['active', null, null, null, null],
      crumb: [['SPAN', '岫禾AI'], ['I', '/'], ['STRONG', '总览']],
      pages: ['desktop-topbar', 'desktop-page'],
      heading: '下午好，岫禾用户',
    });
    const shell = await page.evaluate(() => {
      const brand = document.querySelector('.desktop-sidebar > .xh-brand');
      const footer = document.querySelector('.desktop-side-footer');
      return {
        sidebar: [...document.querySelector('.desktop-sidebar').children].map((e) => `${e.tagName}.${e.className}`),
        brand: brand && [brand.getAttribute('aria-label'), ...[...brand.children].map((e) => [e.className, e.getAttribute('aria-hidden'), e.textContent])],
        navLabel: document.querySelector('.desktop-sidebar nav').getAttribute('aria-label'),
        footer: [...footer.children].map((e) => [e.tagName, e.innerHTML]),
        actions: document.querySelector('.desktop-top-actions').innerHTML.replace(/<svg[^]*?<\/svg>/, '<svg/>'),
        root: document.getElementById('root').firstElementChild.className,
      };
    });
    assert.deepEqual(shell, {
      sidebar: ['SPAN.xh-brand', 'NAV.', 'DIV.desktop-side-footer'],
      brand: ['岫禾AI', ['xh-brand-character', 'true', '岫'], ['xh-brand-name', null, '禾AI']],
      navLabel: '桌面端导航',
      footer: [
        ['SPAN', '<i></i>API 服务正常'],
        ['SMALL', '岫禾AI Desktop v0.1.0'],
      ],
      actions: '<span class="gateway-state"><i></i>服务正常</span><button type="button" aria-label="设置"><svg/></button><span class="desktop-avatar">岫</span>',
      root: 'desktop-shell',
    });
    assert.deepEqual(c.errors, []);
    await c.close();
  });

  test('navigation buttons carry their icon and label and switch page and breadcrumb', async () => {
    const c = await openConsole(session);
    const { page } = c;
    const buttons = await page.locator('.desktop-sidebar nav button').evaluateAll((bs) =>
      bs.map((b) => [b.type, b.children.length, b.firstElementChild.getAttribute('class'), b.firstElementChild.getAttribute('width'), b.lastElementChild.tagName, b.lastElementChild.textContent]),
    );
    assert.deepEqual(
      buttons,
      NAV.map((n) => ['button', 2, `lucide lucide-${n.icon}`, '18', 'SPAN', n.label]),
    );
    // Walk in an order that visits each page from a different one.
    for (const index of [1, 2, 3, 4, 0, 3, 1]) {
      const target = NAV[index];
      await nav(page, target.label);
      const state = await shellState(page);
      assert.deepEqual(state.navClasses, NAV.map((_, i) => (i === index ? 'active' : null)), target.id);
      assert.deepEqual(state.crumb, [['SPAN', '岫禾AI'], ['I', '/'], ['STRONG', target.label]]);
      assert.deepEqual(state.pages, ['desktop-topbar', 'desktop-page'], 'only the current page is in the document');
      assert.equal(state.heading, target.heading);
    }
    await c.close();
  });

  test('navigation works from the keyboard: Tab to a button, Enter or Space to activate', async () => {
    const c = await openConsole(session);
    const { page } = c;
    for (const [tabs, key, label] of [
      [3, 'Enter', 'API 密钥'],
      [1, 'Space', '调用记录'],
    ]) {
      for (let i = 0; i < tabs; i++) await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), label);
      await page.keyboard.press(key);
      assert.equal((await shellState(page)).crumb[2][1], label);
    }
    await c.close();
  });

  test('dashboard buttons open a fresh model workspace', async () => {
    const c = await openConsole(session);
    const { page } = c;
    for (const name of ['探索模型', '打开模型工作区']) {
      await nav(page, '模型工作区');
      await page.getByLabel('搜索模型').fill('gpt');
      await page.locator('.desktop-tabs button', { hasText: '图片' }).click();
      await nav(page, '总览');
      await page.getByRole('button', { name }).click();
      const state = await shellState(page);
      assert.equal(state.crumb[2][1], '模型工作区', name);
      assert.deepEqual(state.navClasses, [null, 'active', null, null, null]);
      assert.equal(await page.getByLabel('搜索模型').inputValue(), '');
      assert.deepEqual(await texts(page.locator('.desktop-tabs button.active')), ['全部']);
      assert.equal(await page.locator('.desktop-model-grid article').count(), 14);
    }
    await c.close();
  });

  test('page state is discarded on leaving a page and kept when its own button is clicked', async () => {
    const c = await openConsole(session);
    const { page } = c;
    const search = page.getByLabel('搜索模型');
    const modelsState = async () => [await search.inputValue(), await texts(page.locator('.desktop-tabs button.active')), await page.locator('.desktop-model-grid article').count()];

    await nav(page, '模型工作区');
    await page.locator('.desktop-tabs button', { hasText: '对话' }).click();
    await search.fill('sol');
    assert.deepEqual(await modelsState(), ['sol', ['对话'], 1]);
    const card = await page.locator('.desktop-model-grid article').elementHandle();
    await nav(page, '模型工作区');
    assert.deepEqual(await modelsState(), ['sol', ['对话'], 1], 're-clicking the current page keeps its state');
    assert.ok(await card.evaluate((e) => e.isConnected), 're-clicking does not rebuild the page');

    for (const other of ['总览', 'API 密钥', '调用记录', '账户']) {
      await nav(page, '模型工作区');
      await search.fill('douyin');
      await nav(page, other);
      await nav(page, '模型工作区');
      assert.deepEqual(await modelsState(), ['', ['全部'], 14], `after visiting ${other}`);
    }

    await nav(page, 'API 密钥');
    await page.getByRole('button', { name: '创建新密钥' }).click();
    await nav(page, 'API 密钥');
    assert.equal(await page.locator('.key-notice').count(), 1, 'notice stays on re-click');
    await nav(page, '调用记录');
    await nav(page, 'API 密钥');
    assert.equal(await page.locator('.key-notice').count(), 0);
    assert.equal(await page.locator('.desktop-key-row').count(), 1);
    await c.close();
  });

  test('every icon is a decorative inline SVG with the fixed attribute set', async () => {
    const c = await openConsole(session);
    const { page } = c;
    const seen = new Map();
    for (const n of NAV) {
      await nav(page, n.label);
      if (n.id === 'keys') await page.getByRole('button', { name: '创建新密钥' }).click();
      const icons = await page.locator('svg').evaluateAll((svgs) =>
        svgs.map((s) => ({
          ns: s.namespaceURI,
          attrs: Object.fromEntries([...s.attributes].map((a) => [a.name, a.value])),
          filled: [...s.querySelectorAll('[fill]')].map((e) => e.getAttribute('fill')),
          where: s.parentElement.className || s.parentElement.tagName,
        })),
      );
      for (const icon of icons) {
        const { class: cls, width, height, ...rest } = icon.attrs;
        assert.equal(icon.ns, 'http://www.w3.org/2000/svg');
        assert.deepEqual(rest, {
          viewBox: '0 0 24 24',
          fill: 'none',
          stroke: 'currentColor',
          'stroke-width': '2',
          'stroke-linecap': 'round',
          'stroke-linejoin': 'round',
          'aria-hidden': 'true',
        });
        assert.equal(width, height);
        const [common, own] = cls.split(' ');
        assert.equal(common, 'lucide');
        const name = own.replace('lucide-', '');
        assert.deepEqual(icon.filled, name === 'key-round' ? ['currentColor'] : [], `${name}: only the key hole is filled`);
        seen.set(`${name}@${width}`, icon.where);
      }
    }
    assert.deepEqual([...seen.keys()].sort(), [
      'activity@24', 'bot@24', 'chart-no-axes-combined@18', 'circle-dollar-sign@18', 'file-clock@18',
      'key-round@15', 'key-round@16', 'key-round@18', 'layout-grid@18', 'search@15', 'settings-2@16',
      'sparkles@15', 'sparkles@18', 'sparkles@19', 'sparkles@24', 'wallet-cards@24',
    ]);
    await c.close();
  });
});
