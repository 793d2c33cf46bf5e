import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { nav, openConsole, settled, startSession } from './harness.mjs';

const CYAN = 'rgb(66, 232, 255)';
const BLUE = 'rgb(75, 124, 255)';

let session;
before(async () => {
  session = await startSession();
});
after(() => session.close());

const columns = (page, selector) => page.locator(selector).evaluate((e) => getComputedStyle(e).gridTemplateColumns.split(' ').length);

describe('layout', () => {
  test('metric row and model grid switch to two columns at 1100px and below', async () => {
    const c = await openConsole(session);
    for (const [width, metrics, models] of [
      [1440, 4, 3],
      [1101, 4, 3],
      [1100, 2, 2],
      [960, 2, 2],
      [1101, 4, 3],
    ]) {
      await c.page.setViewportSize({ width, height: 820 });
      await nav(c.page, '总览');
      assert.equal(await columns(c.page, '.desktop-metrics'), metrics, `metrics at ${width}px`);
      assert.equal(await columns(c.page, '.desktop-dashboard-grid'), 2, `dashboard grid at ${width}px`);
      await nav(c.page, '模型工作区');
      assert.equal(await columns(c.page, '.desktop-model-grid'), models, `model grid at ${width}px`);
    }
    await c.close();
  });

  test('at 960x640 the sidebar is 220px, the main column 740px and the recent calls fit the page', async () => {
    const c = await openConsole(session, { width: 960, height: 640 });
    const { page } = c;
    const m = await page.evaluate(() => {
      const r = (s) => document.querySelector(s).getBoundingClientRect();
      const pageBox = r('.desktop-page');
      return {
        sidebar: [r('.desktop-sidebar').width, r('.desktop-sidebar').height],
        main: r('.desktop-main').width,
        scrollWidth: document.documentElement.scrollWidth,
        table: r('.desktop-table').width,
        tableRight: r('.desktop-table').right,
        contentRight: pageBox.right - 30,
        panelScroll: [document.querySelector('.desktop-recent').scrollWidth, document.querySelector('.desktop-recent').clientWidth],
        footerBottom: r('.desktop-side-footer').bottom,
        topbar: r('.desktop-topbar').height,
      };
    });
    assert.deepEqual(m.sidebar, [220, 640]);
    assert.equal(m.main, 740);
    assert.equal(m.scrollWidth, 960, 'no sideways scrolling at the minimum size');
    assert.ok(m.table >= 640, `table is ${m.table}px`);
    assert.ok(m.tableRight <= m.contentRight, 'table stays inside the page padding');
    assert.equal(m.panelScroll[0], m.panelScroll[1], 'the table does not overflow its panel');
    assert.equal(m.footerBottom, 640 - 24, 'footer sits at the bottom of the sidebar');
    assert.equal(m.topbar, 62);
    await c.close();
  });

  test('a narrower window scrolls sideways instead of squeezing the main column', async () => {
    const c = await openConsole(session, { width: 800, height: 640 });
    const m = await c.page.evaluate(() => [document.documentElement.scrollWidth, document.querySelector('.desktop-main').getBoundingClientRect().width]);
    assert.deepEqual(m, [960, 740]);
    await c.close();
  });

  test('sidebar and top bar stay in view while the page scrolls', async () => {
    const c = await openConsole(session, { width: 960, height: 640 });
    const { page } = c;
    await nav(page, '模型工作区');
    await page.mouse.wheel(0, 400);
    await page.waitForFunction(() => window.scrollY > 0);
    const tops = await page.evaluate(() => [
      window.scrollY,
      document.querySelector('.desktop-sidebar').getBoundingClientRect().top,
      document.querySelector('.desktop-topbar').getBoundingClientRect().top,
      document.querySelector('.desktop-page').getBoundingClientRect().top,
    ]);
    assert.ok(tops[0] > 100, `scrolled by ${tops[0]}`);
    assert.equal(tops[1], 0);
    assert.equal(tops[2], 0);
    assert.ok(tops[3] < 62, 'the page itself moved under the top bar');
    await c.close();
  });
});

describe('states and colours', () => {
  test('active navigation entry and tab, and the inactive ones', async () => {
    const c = await openConsole(session);
    const { page } = c;
    await nav(page, '模型工作区');
    await page.locator('.desktop-tabs button', { hasText: '视频' }).click();
    await settled(page);
    const look = (sel) =>
      page.locator(sel).evaluateAll((els) =>
        els.map((e) => {
          const s = getComputedStyle(e);
          return [e.textContent, s.color, s.backgroundImage === 'none' ? s.backgroundColor : s.backgroundImage, s.boxShadow, s.borderTopColor];
        }),
      );
    const navs = await look('.desktop-sidebar nav button');
    const active = ['rgb(255, 255, 255)', 'linear-gradient(90deg, rgba(109, 93, 252, 0.2), rgba(109, 93, 252, 0.07))', 'rgb(128, 111, 255) 2px 0px 0px 0px inset'];
    for (const [label, ...rest] of navs) {
      if (label === '模型工作区') assert.deepEqual(rest.slice(0, 3), active);
      else assert.deepEqual(rest.slice(0, 3), ['rgb(120, 133, 162)', 'rgba(0, 0, 0, 0)', 'none'], label);
    }
    for (const [label, color, bg, , border] of await look('.desktop-tabs button')) {
      if (label === '视频') assert.deepEqual([color, bg, border], ['rgb(170, 162, 255)', 'rgba(109, 93, 252, 0.13)', 'rgba(121, 106, 255, 0.2)']);
      else assert.deepEqual([color, bg, border], ['rgb(107, 120, 147)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)'], label);
    }
    await c.close();
  });

  test('category orbs: chat uses the base colours, the others their own', async () => {
    const c = await openConsole(session);
    await nav(c.page, '模型工作区');
    const orbs = await c.page.locator('.model-orb').evaluateAll((os) =>
      Object.fromEntries(os.map((o) => [o.className, [getComputedStyle(o).color, getComputedStyle(o.firstElementChild).color, getComputedStyle(o).backgroundImage]])),
    );
    assert.deepEqual(orbs, {
      'model-orb chat': ['rgb(195, 189, 255)', 'rgb(195, 189, 255)', 'linear-gradient(135deg, rgba(110, 91, 255, 0.32), rgba(69, 53, 189, 0.14))'],
      'model-orb image': ['rgb(82, 223, 230)', 'rgb(82, 223, 230)', 'linear-gradient(135deg, rgba(24, 198, 211, 0.28), rgba(57, 78, 186, 0.12))'],
      'model-orb video': ['rgb(255, 145, 209)', 'rgb(255, 145, 209)', 'linear-gradient(135deg, rgba(222, 70, 163, 0.26), rgba(99, 57, 197, 0.12))'],
      'model-orb parser': ['rgb(131, 231, 184)', 'rgb(131, 231, 184)', 'linear-gradient(135deg, rgba(40, 203, 137, 0.22), rgba(47, 92, 172, 0.11))'],
    });
    await c.close();
  });

  test('fonts: console text, brand mark and the key in the notice', async () => {
    const c = await openConsole(session);
    const { page } = c;
    await nav(page, 'API 密钥');
    await page.getByRole('button', { name: '创建新密钥' }).click();
    const fonts = await page.evaluate(() => {
      const f = (s) => getComputedStyle(document.querySelector(s)).fontFamily;
      const w = (s) => getComputedStyle(document.querySelector(s)).fontWeight;
      return [f('.desktop-heading h1'), f('.desktop-sidebar nav button'), f('.xh-brand'), w('.xh-brand'), f('.key-notice strong'), getComputedStyle(document.documentElement).colorScheme];
    });
    assert.deepEqual(fonts, [
      'Inter, "Microsoft YaHei", system-ui, sans-serif',
      'Inter, "Microsoft YaHei", system-ui, sans-serif',
      '"Microsoft YaHei UI", "PingFang SC", sans-serif',
      '700',
      'monospace',
      'dark',
    ]);
    await c.close();
  });
});

describe('motion', () => {
  const motion = (page) =>
    page.evaluate(() => {
      const transition = (e) => [getComputedStyle(e).transitionProperty, getComputedStyle(e).transitionDuration];
      const probe = document.createElement('button');
      probe.className = 'xh-action';
      document.body.append(probe);
      const ch = getComputedStyle(document.querySelector('.xh-brand-character'));
      const result = {
        brand: [ch.animationName, ch.animationDuration, ch.animationTimingFunction, ch.animationIterationCount],
        nav: transition(document.querySelector('.desktop-sidebar nav button')),
        action: transition(probe),
        animations: document.getAnimations().length,
      };
      probe.remove();
      return result;
    });

  test('the brand character cycles cyan, blue, violet over 8 seconds', async () => {
    const c = await openConsole(session);
    const { page } = c;
    const m = await motion(page);
    assert.deepEqual(m.brand, ['xh-hue-cycle', '8s', 'linear', 'infinite']);
    assert.deepEqual(m.nav, ['all', '0.2s']);
    assert.deepEqual(m.action, ['transform, border-color, background', '0.18s, 0.18s, 0.18s']);
    // Seek the running animation instead of waiting for it.
    const colours = await page.evaluate((times) => {
      const el = document.querySelector('.xh-brand-character');
      const [anim] = el.getAnimations();
      anim.pause();
      return times.map((t) => {
        anim.currentTime = t;
        return getComputedStyle(el).color;
      });
    }, [0, 3600, 5760, 8000 + 3600]);
    assert.deepEqual(colours, [CYAN, BLUE, 'rgb(173, 99, 255)', BLUE]);
    await c.close();
  });

  test('reduced motion stops the hue cycle and every transition', async () => {
    const c = await openConsole(session, { reducedMotion: 'reduce' });
    const { page } = c;
    const m = await motion(page);
    assert.equal(m.brand[0], 'none');
    assert.equal(m.animations, 0);
    assert.deepEqual(m.nav, ['none', '0s']);
    assert.deepEqual(m.action, ['none', '0s']);
    assert.equal(await page.locator('.xh-brand-character').evaluate((e) => getComputedStyle(e).color), CYAN);

    // Hover takes effect at once: no transition to wait for.
    await page.locator('.desktop-sidebar nav button', { hasText: '账户' }).hover();
    assert.equal(await page.locator('.desktop-sidebar nav button', { hasText: '账户' }).evaluate((e) => getComputedStyle(e).color), 'rgb(255, 255, 255)');
    await nav(page, '模型工作区');
    const card = page.locator('.desktop-model-grid article').first();
    await card.hover();
    assert.deepEqual(await card.evaluate((e) => [getComputedStyle(e).transform, getComputedStyle(e).borderTopColor]), ['matrix(1, 0, 0, 1, 0, -2)', 'rgba(132, 116, 255, 0.28)']);
    await c.close();
  });
});
