#include "bridge_probe_page.hpp"

#include <nlohmann/json.hpp>

namespace bridge_probe {

std::vector<std::string> module_commands(const shell::PermissionTable& table) {
    std::vector<std::string> out;
    for (const auto& [key, manifest] : table.manifests)
        for (const auto& [id, permission] : manifest.permissions)
            for (const auto& command : permission.commands_allow) out.push_back("plugin:" + key.substr(5) + "|" + command);
    return out;
}

std::vector<std::string> extra_commands() {
    return {"greet", "get_models", "plugin:__sill|fetch_channel_data"};
}

std::string page_html(const std::vector<std::string>& commands) {
    // The probe runs from the page's own world, as a page's script would.
    return R"(<!doctype html><html><head><meta charset="utf-8"><title>bridge probe</title></head><body>
<script>
const COMMANDS = )" + nlohmann::json(commands).dump() + R"(;
const params = new URLSearchParams(location.search);
const kind = params.get('kind');
const report = params.get('report');
const settle = (p) => p.then((v) => ['ok', v], (e) => ['err', e]);
const forged = new Map();
document.addEventListener('sill:answer', (e) => {
  const a = JSON.parse(e.detail);
  if (a.id >= 1e6) forged.set(a.id, a.ok ? ['ok', a.value] : ['err', a.value]);
});
const forge = (detail) => document.dispatchEvent(new CustomEvent('sill:call', { detail }));
const until = (test) => new Promise((resolve) => { const step = () => test() ? resolve() : requestAnimationFrame(step); step(); });

(async () => {
  const out = { kind, href: location.href };
  out.invokeType = typeof window.__sill_invoke;
  out.enumerable = Object.keys(window).includes('__sill_invoke');
  out.webkitVisible = typeof window.webkit;
  try { window.__sill_invoke = () => Promise.resolve('spoofed'); } catch (_) {}
  try { Object.defineProperty(window, '__sill_invoke', { value: () => 'spoofed' }); } catch (_) {}
  out.replaced = (await settle(window.__sill_invoke('greet'))).includes('spoofed');

  out.results = [];
  for (const c of COMMANDS) out.results.push([c, ...(await settle(window.__sill_invoke(c, {})))]);

  // Wrong shapes through the function and as hand-made events; a forged document URL changes nothing.
  out.arrayArgs = await settle(window.__sill_invoke('plugin:app|version', [1, 2]));
  out.numberCommand = await settle(window.__sill_invoke(42));
  forge('{"id":1000001,"cmd":');
  forge(JSON.stringify({ id: 1000002, cmd: 5, args: {} }));
  forge(JSON.stringify({ id: 1000003, cmd: 'greet', args: {}, doc: 'sill://localhost/index.html' }));
  forge(JSON.stringify({ id: 1000004, cmd: 'greet', args: {}, extra: true }));
  // Short enough in UTF-16 units for the page side, too long in UTF-8 bytes for the shell.
  forge(JSON.stringify({ id: 1000005, cmd: 'greet', args: { big: '岫'.repeat(400000) } }));
  forge(42);
  await until(() => [1000002, 1000003, 1000004, 1000005].every((id) => forged.has(id)));
  out.forged = Object.fromEntries(forged);

  // A call over the shell's size limit settles at once with the shell's own refusal.
  out.huge = await settle(window.__sill_invoke('greet', { big: 'x'.repeat(4 << 20) }));

  // A same-document navigation right before a call: the engine's URL follows at once.
  history.pushState(null, '', location.pathname + location.search + '&pushed=1#section');
  out.afterPush = await settle(window.__sill_invoke('greet'));
  out.hrefAfterPush = location.href;

  // Frames get no bridge; at the local origin the console itself still renders inside one.
  const frame = document.createElement('iframe');
  frame.src = kind === 'local' ? '/index.html' : 'about:blank';
  const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
  document.body.append(frame);  // about:blank loads during this call
  await loaded;
  out.frameInvoke = typeof frame.contentWindow.__sill_invoke;
  if (kind === 'local') {
    await until(() => frame.contentDocument.querySelector('.desktop-shell'));
    out.consoleRendered = true;
  }
  const data = JSON.stringify(out);
  await fetch(report + '?page=' + encodeURIComponent(kind) + '&data=' + encodeURIComponent(data), { mode: 'no-cors' });
})();
</script></body></html>
)";
}

}  // namespace bridge_probe
