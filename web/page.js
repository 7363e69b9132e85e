// The page: presentation only. Every answer about a BIOS or a data file comes
// from the programs compiled into kesta.wasm (kesta, kesta-info, kesta-diff,
// kesta-get, kesta-set), run over files that live in the module's memory.
// Texts that come from a file are only ever set as text, never as markup.
'use strict';

(() => {
    const $ = (id) => document.getElementById(id);
    const encoder = new TextEncoder();

    // ------------------------------------------------------------ the module

    let kesta = null;
    let stderrLines = [];

    // Bytes as text: UTF-8 where they are UTF-8, else one character per byte.
    function textOf(bytes) {
        try {
            return new TextDecoder('utf-8', {fatal: true}).decode(bytes);
        } catch (e) {
            let text = '';
            for (let i = 0; i < bytes.length; i += 4096)
                text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
            return text;
        }
    }

    function withCString(text, use) {
        const bytes = encoder.encode(text);
        const at = kesta._malloc(bytes.length + 1);
        kesta.HEAPU8.set(bytes, at);
        kesta.HEAPU8[at + bytes.length] = 0;
        try {
            return use(at, bytes.length);
        } finally {
            kesta._free(at);
        }
    }

    function putFile(name, bytes) {
        const at = kesta._malloc(Math.max(bytes.length, 1));
        if (at === 0) throw new RangeError('no memory for ' + bytes.length + ' bytes');
        kesta.HEAPU8.set(bytes, at);
        withCString(name, (nameAt) => kesta._kestaPutFile(nameAt, at, bytes.length));
        kesta._free(at);
    }

    function removeFile(name) {
        withCString(name, (at) => kesta._kestaRemoveFile(at));
    }

    function outputBytes() {
        const at = kesta._kestaOutput();
        return kesta.HEAPU8.slice(at, at + kesta._kestaOutputSize());
    }

    function getFile(name) {
        const size = withCString(name, (nameAt) => kesta._kestaGetFile(nameAt));
        return size < 0 ? null : outputBytes();
    }

    // Runs a program as on a command line: {status, out, err, available}. With
    // `keep`, what it printed stays in the module as the settings listing (out
    // is then empty and `count` says how many lines it holds).
    function run(args, {keep = false} = {}) {
        const packed = args.map((a) => encoder.encode(a));
        const size = packed.reduce((n, a) => n + a.length + 1, 0);
        const at = kesta._malloc(size);
        let offset = at;
        for (const a of packed) {
            kesta.HEAPU8.set(a, offset);
            kesta.HEAPU8[offset + a.length] = 0;
            offset += a.length + 1;
        }
        stderrLines = [];
        let status;
        try {
            status = kesta._kestaRun(at, size);
        } finally {
            kesta._free(at);
        }
        const errorsAt = kesta._kestaErrors();
        const errors = textOf(kesta.HEAPU8.slice(errorsAt, errorsAt + kesta._kestaErrorsSize()));
        const err = [errors.replace(/\n$/, ''), ...stderrLines].filter(Boolean).join('\n');
        const result = {status, out: '', err, available: status !== -1};
        if (keep) result.count = kesta._kestaKeepListing();
        else result.out = textOf(outputBytes());
        return result;
    }

    function json(args) {
        const result = run(args);
        try {
            return result.status === 0 || result.status === 1 ? JSON.parse(result.out) : null;
        } catch (e) {
            return null;
        }
    }

    // ------------------------------------------------------------ names

    // The files live in the module's memory under the page's own names, never
    // under the names they came with: the programs take names from their
    // command lines, where "a=b.BIN" reads as a setting and "-x.BIN" as an
    // option. What the programs say is shown with the user's names put back.
    const own = {
        bios: 'page-bios.BIN', opened: 'page-opened.BIN', check: 'page-check.TXT',
        data: 'page-data.TXT', changes: 'page-changes.TXT', imported: 'page-import.TXT',
        compare: 'page-compare.BIN', font: 'page-font', list: 'page-settings.txt',
        preview: 'page-preview.BIN',
    };
    const theirs = new Map();  // own name -> the name the user knows

    function said(text) {
        for (const [name, shown] of theirs) text = text.split(name).join(shown);
        return text;
    }

    // The data file's header names its BIOS as kesta names it, in capitals: the
    // user's name, not the page's.
    const capitals = (name) => name.replace(/[a-z]/g, (c) => c.toUpperCase());
    function dataFileBytes(bytes) {
        // One character a byte, so that a place in the text is a place in the bytes.
        const head = String.fromCharCode.apply(null, bytes.subarray(0, Math.min(bytes.length, 2048)));
        const ours = capitals(own.bios);
        const at = head.indexOf(ours);
        if (at < 0) return bytes;
        const name = encoder.encode(capitals(state.name));
        const out = new Uint8Array(bytes.length - ours.length + name.length);
        out.set(bytes.subarray(0, at));
        out.set(name, at);
        out.set(bytes.subarray(at + ours.length), at + name.length);
        return out;
    }

    // ------------------------------------------------------------ state

    const state = {
        name: '',          // the BIOS binary file's name, as the user knows it
        original: null,    // its bytes as opened
        history: [],       // {label, bytes, step}: the image after each change, the first as opened
        count: 0,          // how many settings the image holds
        found: 0,          // how many of them the search finds
        fonts: new Map(),  // FONT_... -> its glyphs, {setting, name, code, value}
        signOn: null,      // the sign-on message's value, as kesta-get lists it
    };
    const current = () => state.history[state.history.length - 1].bytes;
    // Beyond this many settings, what costs a walk of the whole image (the
    // changes against the image as opened) is drawn after the edit is shown.
    const kLargeListing = 50000;

    function fileNameOf(file, fallback) {
        const base = (file.name || '').split(/[\\/]/).pop().replace(/[\u0000-\u001f]/g, '');
        return base === '' || base === '.' || base === '..' ? fallback : base;
    }

    function dataFileName() {
        return (state.name.replace(/\.[^.]*$/, '') || 'BIOS') + '.TXT';
    }

    // ------------------------------------------------------------ messages

    function showMessage(text, kind) {
        const box = $('message');
        box.textContent = said(text);
        box.className = text ? (kind || 'error') : '';
    }

    // What kesta says after its banner, without the progress figures and the
    // bell: the final line, or the error with its line report.
    function reportOf(out) {
        let text = out.replace(/\x07/g, '');
        if (text.startsWith('KESTA')) {
            const end = text.indexOf('\n\n');
            text = end < 0 ? '' : text.slice(end + 2);
        }
        return text.replace(/\d+% Done\.\s*/g, '').trim();
    }

    // A program's causes without the program's name and the file's, which the
    // page's words give: "kesta-set: page-bios.BIN: X=1: why" is "why".
    function causesOf(err, ...prefixes) {
        return err.split('\n').filter(Boolean).map((line) => {
            line = line.replace(/^kesta(-[a-z]+)?: /, '');
            for (const prefix of prefixes)
                if (line.startsWith(prefix)) line = line.slice(prefix.length);
            return line.replace(/ \(kesta's code \d+\)$/, '');
        }).join('\n');
    }

    // Why a value typed for a setting is not taken, in the page's words: the
    // setting, what was typed, the reason, and what to type instead.
    function refusalOf(setting, value, result) {
        const reason = causesOf(result.err, own.bios + ': ', setting + '=' + value + ': ') ||
                       reportOf(result.out);
        const now = valueOf(setting);
        return setting + ': the value typed, ' + JSON.stringify(value) + ', is not taken: ' + reason +
               (now !== null ? '\nType a value of the form the setting shows now, ' + now +
                               ', and press Enter; Escape puts the stored value back.' : '');
    }

    // ------------------------------------------------------------ opening

    // Opens a chosen file; the page notes in data-open-ms how long it took from
    // the choice until the settings were drawn (the benchmark reads it).
    async function openBios(file) {
        const started = performance.now();
        delete document.body.dataset.openMs;
        const bytes = new Uint8Array(await file.arrayBuffer());
        openBytes(fileNameOf(file, 'BIOS.BIN'), bytes);
        requestAnimationFrame(() => setTimeout(() => {
            document.body.dataset.openMs = (performance.now() - started).toFixed(0);
        }, 0));
    }

    // Why a file does not open, in the page's words.
    function openRefusal(name, check) {
        const info = json(['kesta-info', '--json', own.bios]);
        if (info && info.kind === 'data')
            return name + ' is a data file, not a BIOS binary file. Open the BIOS binary file in the ' +
                   '"BIOS binary file" box first; then bring this data file in with the "Data file" box ' +
                   'under "Import a data file".';
        const reasons = info && Array.isArray(info.refusals) ? info.refusals.map((r) => r.reason) : [];
        return [name + ' cannot be opened as a BIOS binary file: ' + reportOf(check.out),
                ...reasons.map((r) => 'The reason: ' + r + '.'),
                causesOf(check.err, own.bios + ': ')].filter(Boolean).join('\n');
    }

    function openBytes(name, bytes) {
        showMessage('');
        theirs.clear();
        theirs.set(own.bios, name);
        putFile(own.bios, bytes);
        const check = run(['kesta', '-ba', own.check, own.bios]);
        removeFile(own.check);
        if (check.status !== 0) {
            showMessage(openRefusal(name, check));
            removeFile(own.bios);
            showSections(false);
            $('opened').textContent = '';
            return;
        }
        state.name = name;
        state.original = bytes;
        state.history = [{label: 'Opened ' + name, bytes}];
        theirs.set(own.opened, name);
        theirs.set(own.data, dataFileName());
        theirs.set(own.changes, dataFileName());
        theirs.set(own.preview, name);
        putFile(own.opened, bytes);
        $('opened').textContent = name + ', ' + bytes.length + ' bytes';
        showSections(true);
        $('import-report').textContent = '';
        $('compare-report').textContent = '';
        $('settings-filter').value = '';
        $('settings').scrollTop = 0;
        // What was typed into the rows of the file before stays with it.
        drawn.clear();
        typing.clear();
        $('settings-rows').replaceChildren();
        refresh();
    }

    function showSections(shown) {
        if (!shown) $('sign-on').hidden = $('modes-section').hidden = true;
        for (const id of ['summary-section', 'settings-section', 'fonts-section', 'changes-section',
                          'download-section', 'import-section', 'compare-section'])
            $(id).hidden = !shown;
    }

    // Everything shown of the current image, after it changed.
    function refresh() {
        putFile(own.bios, current());
        $('summary').textContent = said(run(['kesta-info', own.bios]).out);
        listSettings();
        showHistory();
        const rest = () => {
            drawFonts();
            showModes();
            drawSignOn();
            showChanges();
        };
        if (state.count > kLargeListing) setTimeout(guarded(rest), 30);
        else rest();
    }

    // ------------------------------------------------------------ settings

    // The settings as kesta-get lists them, kept in the module: the page asks
    // for the rows it shows, so an image of millions of settings opens as fast
    // as the listing is made.
    function listSettings() {
        const got = run(['kesta-get', own.bios], {keep: true});
        state.count = got.available && got.status === 0 ? got.count : 0;
        state.fonts = new Map();
        for (const s of foundRows(findSettings('FONT_', true), 0)) {
            if (!s.setting.includes('/')) continue;
            const [font, name] = s.setting.split('/', 2);
            const code = parseInt(name, 16);
            if (!/^[0-9a-f]+h$/i.test(name) || code > 255) continue;
            if (!state.fonts.has(font)) state.fonts.set(font, []);
            state.fonts.get(font).push({setting: s.setting, name, code, value: s.value});
        }
        const signOn = foundRows(findSettings('CUSTOMER_SIGN_ON_MSG=', true), 0, 1);
        state.signOn = signOn.length ? signOn[0].value : null;
        showSignOn();
        if (!got.available || got.status !== 0) {
            $('settings-count').textContent = 'The settings cannot be listed: ' +
                said(causesOf(got.err, own.bios + ': '));
            state.found = 0;
            drawRows();
            return;
        }
        filterSettings();
    }

    // Finds the settings whose names hold the words (or begin with them).
    function findSettings(words, prefix = false) {
        return withCString(words, (at, size) => kesta._kestaFindSettings(at, size, prefix ? 1 : 0));
    }

    // The found settings from `first` on, at most `count`, as {setting, value}.
    function foundRows(found, first, count = found) {
        if (found === 0 || count <= 0) return [];
        kesta._kestaFoundSettings(first, count);
        return textOf(outputBytes()).split('\n').filter(Boolean).map((line) => {
            const at = line.indexOf('=');
            return {setting: line.slice(0, at), value: line.slice(at + 1)};
        });
    }

    // A setting's current value from the listing; null when it holds none.
    const shownValues = new Map();  // SETTING -> value, of the rows drawn
    function valueOf(setting) {
        if (shownValues.has(setting)) return shownValues.get(setting);
        const rows = foundRows(findSettings(setting + '=', true), 0, 1);
        findSettings($('settings-filter').value.trim());
        return rows.length ? rows[0].value : null;
    }

    let filterWords = null;
    function filterSettings() {
        const words = $('settings-filter').value.trim();
        state.found = findSettings(words);
        if (words !== filterWords) $('settings').scrollTop = 0;
        filterWords = words;
        $('settings-count').textContent = state.found + ' of ' + state.count + ' settings';
        drawRows();
    }

    // The list draws only the rows in sight, between two spacers that stand for
    // the rows above and below them.
    let rowHeight = 30;
    const kOverscan = 8;
    const drawn = new Map();  // SETTING -> {row, value, input, why, typed} of the rows drawn
    const typing = new Map(); // SETTING -> {typed, why}: what a row held when it left the view

    function drawRows() {
        const box = $('settings');
        const first = Math.max(0, Math.floor(box.scrollTop / rowHeight) - kOverscan);
        const count = Math.ceil((box.clientHeight || 600) / rowHeight) + 2 * kOverscan;
        const rows = foundRows(state.found, first, count);
        const list = $('settings-rows');
        const focused = document.activeElement;
        const keep = new Map();
        const nodes = [];
        shownValues.clear();
        for (const s of rows) {
            shownValues.set(s.setting, s.value);
            let r = drawn.get(s.setting);
            if (!r) r = settingRow(s.setting);
            const changed = r.value.textContent !== s.value;
            if (changed || !r.explained) explainRow(r, s.setting, s.value);
            r.value.textContent = s.value;
            if (!r.row.classList.contains('refused') && (changed || document.activeElement !== r.input))
                r.input.value = s.value;
            keep.set(s.setting, r);
            nodes.push(r.row);
        }
        for (const [setting, r] of drawn) {
            if (keep.has(setting)) continue;
            if (r.row.classList.contains('refused') || r.input.value !== r.value.textContent)
                typing.set(setting, {typed: r.input.value, why: r.why.textContent});
        }
        drawn.clear();
        for (const [k, v] of keep) drawn.set(k, v);
        // The same rows in the same order stay where they are, keeping the focus.
        const same = nodes.length === list.children.length && nodes.every((n, i) => list.children[i] === n);
        if (!same) {
            list.replaceChildren(...nodes);
            if (focused && list.contains(focused)) focused.focus({preventScroll: true});
        }
        if (nodes.length && nodes[0].offsetHeight > 0) rowHeight = Math.max(20, nodes[0].offsetHeight);
        $('settings-above').style.height = first * rowHeight + 'px';
        $('settings-below').style.height = Math.max(0, state.found - first - rows.length) * rowHeight + 'px';
    }

    function settingRow(setting) {
        const row = document.createElement('div');
        row.className = 'setting';
        row.dataset.setting = setting;
        const id = 'setting-' + setting.replace(/[^A-Za-z0-9_-]/g, '_');
        const label = document.createElement('label');
        label.htmlFor = id;
        label.textContent = setting;
        const value = document.createElement('code');
        value.className = 'value';
        const input = document.createElement('input');
        input.id = id;
        input.type = 'text';
        input.spellcheck = false;
        input.autocomplete = 'off';
        input.setAttribute('aria-describedby', id + '-why');
        const why = document.createElement('span');
        why.className = 'why';
        why.id = id + '-why';
        why.setAttribute('aria-live', 'polite');
        const r = {row, value, input, why};
        const held = typing.get(setting);
        if (held) {
            typing.delete(setting);
            input.value = held.typed;
            why.textContent = held.why;
            if (held.why) {
                row.classList.add('refused');
                input.setAttribute('aria-invalid', 'true');
            }
        }
        input.addEventListener('change', () => storeSetting(setting, input.value));
        // While typing, the value is checked as kesta-set checks it, without storing it.
        let pending = 0;
        input.addEventListener('input', () => {
            clearTimeout(pending);
            pending = setTimeout(() => checkSetting(setting, input.value),
                                 state.count > kLargeListing ? 600 : 250);
        });
        input.addEventListener('keydown', (e) => {
            if (e.key === 'Escape') {
                input.value = value.textContent;
                showRefusal(r, '');
            }
        });
        const explain = document.createElement('span');
        explain.className = 'explain';
        r.explain = explain;
        row.append(label, value, input, explain, why);
        return r;
    }

    // Beside each register of a parameter table, what its value means, as the
    // VGA references describe the standard registers.
    function explainRow(r, setting, value) {
        r.explained = true;
        const parts = setting.split('/');
        const digits = /^\[([0-9a-f]{1,4})\]$/i.exec(value);
        let told = '';
        if (parts.length === 3 && parts[0] === 'PARM' && digits) {
            const size = withCString(parts[2], (at, n) => kesta._kestaExplain(at, n, parseInt(digits[1], 16)));
            if (size >= 0) told = textOf(outputBytes());
        }
        r.explain.textContent = told;
    }

    function showRefusal(r, text) {
        if (!r) return;
        r.row.classList.toggle('refused', text !== '');
        if (text) r.input.setAttribute('aria-invalid', 'true');
        else r.input.removeAttribute('aria-invalid');
        r.why.textContent = said(text);
    }

    function checkSetting(setting, value) {
        const r = drawn.get(setting);
        if (!r || value !== r.input.value) return;
        if (value === r.value.textContent) {
            showRefusal(r, '');
            return;
        }
        putFile(own.bios, current());
        const result = run(['kesta-set', own.bios, setting + '=' + value]);
        showRefusal(r, result.status > 1 ? refusalOf(setting, value, result) : '');
    }

    // Stores one setting as kesta-set --write does, or shows its refusal at the
    // row (or, for a setting not in sight, in the message).
    function storeSetting(setting, value) {
        const r = drawn.get(setting);
        if (r && value === r.value.textContent) {
            showRefusal(r, '');
            return;
        }
        putFile(own.bios, current());
        const edit = setting + '=' + value;
        const result = run(['kesta-set', '--write', own.bios, edit]);
        if (result.status > 1) {
            const why = refusalOf(setting, value, result);
            if (r) showRefusal(r, why);
            else showMessage(why);
            return false;
        }
        showRefusal(r, '');
        pushChange(edit, getFile(own.bios), {args: ['kesta-set', '--write', BIOS, edit], files: []});
        return true;
    }

    // ------------------------------------------------------------ the sign-on message

    // The message in a box of its own, first among the settings: each line of
    // the box a line of the message, the other escapes as kesta-get writes them.
    const messageLines = (value) => value.replace(/\\(\\|n)/g, (m, c) => (c === 'n' ? '\n' : m));
    const messageValue = (text) => text.replace(/\r?\n/g, '\\n');

    function showSignOn() {
        $('sign-on').hidden = state.signOn === null;
        if (state.signOn === null) return;
        $('sign-on-text').value = messageLines(state.signOn);
        $('sign-on-why').textContent = '';
    }

    function storeSignOn() {
        const value = messageValue($('sign-on-text').value);
        if (value === state.signOn) return;
        putFile(own.bios, current());
        const edit = 'CUSTOMER_SIGN_ON_MSG=' + value;
        const result = run(['kesta-set', '--write', own.bios, edit]);
        if (result.status > 1) {
            $('sign-on-why').textContent = said(refusalOf('CUSTOMER_SIGN_ON_MSG', value, result));
            return;
        }
        pushChange('Sign-on message', getFile(own.bios), {args: ['kesta-set', '--write', BIOS, edit], files: []});
    }

    // The sign-on screen as the VGA shows it in mode 3, in the BIOS's own font,
    // redrawn as the message is typed: the typed text is stored into a copy of
    // the image, as kesta-set stores it, and that copy drawn.
    function drawSignOn(typed = null) {
        const canvas = $('sign-on-screen');
        let name = own.bios;
        if (typed !== null) {
            putFile(own.preview, current());
            const result = run(['kesta-set', '--write', own.preview, 'CUSTOMER_SIGN_ON_MSG=' + messageValue(typed)]);
            if (result.status > 1) {
                const value = messageValue(typed);
                $('sign-on-why').textContent = said('The message as typed cannot be stored, so the picture ' +
                    'shows the one stored: ' + causesOf(result.err, own.preview + ': ',
                                                        'CUSTOMER_SIGN_ON_MSG=' + value + ': '));
                removeFile(own.preview);
                return;
            }
            $('sign-on-why').textContent = '';
            name = own.preview;
        }
        const result = run(['sign-on-screen', name]);
        if (name === own.preview) removeFile(own.preview);
        canvas.hidden = result.status !== 0;
        if (result.status !== 0) {
            $('sign-on-caption').textContent = 'No picture of the sign-on screen: ' +
                said(causesOf(result.err, own.bios + ': '));
            return;
        }
        const width = 720, height = 400;
        const at = kesta._kestaOutput();
        const dots = kesta.HEAPU8.subarray(at, at + width * height);
        const caption = textOf(kesta.HEAPU8.slice(at + width * height, at + kesta._kestaOutputSize()));
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext('2d');
        const picture = context.createImageData(width, height);
        const inks = [[0, 0, 0], [170, 170, 170], [85, 85, 85]];  // paper, the message, switched off
        for (let i = 0; i < width * height; ++i) {
            const [red, green, blue] = inks[dots[i]] || inks[0];
            picture.data.set([red, green, blue, 255], i * 4);
        }
        context.putImageData(picture, 0, 0);
        canvas.dataset.drawn = String(Number(canvas.dataset.drawn || 0) + 1);
        $('sign-on-caption').textContent = caption.trim();
    }

    // ------------------------------------------------------------ video modes

    // Each mode's timing as kesta-info --modes reads it, a timing that no
    // monitor can show marked with the reason.
    function showModes() {
        const list = $('modes');
        list.replaceChildren();
        const info = json(['kesta-info', '--modes', '--json', own.bios]);
        const modes = info && Array.isArray(info.modes) ? info.modes : [];
        $('modes-section').hidden = modes.length === 0;
        for (const m of modes) {
            if (m.unused) continue;
            const item = document.createElement('li');
            item.dataset.mode = m.label;
            const line = document.createElement('span');
            line.className = 'timing';
            line.textContent = timingLine(m);
            item.append(line);
            const warnings = Array.isArray(m.warnings) ? m.warnings : [];
            if (warnings.length) item.classList.add('impossible');
            for (const w of warnings) {
                const why = document.createElement('span');
                why.className = 'why';
                why.textContent = w.register + ': ' + w.text;
                item.append(why);
            }
            list.append(item);
        }
    }

    function timingLine(m) {
        const active = m.active || {}, clock = m.clock || {};
        const dots = active.dots !== active.width || active.lines !== active.height
            ? ' on ' + active.dots + 'x' + active.lines + ' dots' : '';
        const parts = [m.label + ': ' + (m.graphics ? 'graphics' : 'text') + ', ' + active.width + 'x' +
                       active.height + dots + (m.extended ? ' (extended mode: the chip\'s own registers take part too)' : '')];
        if (clock.known)
            parts.push(clock.mhz + ' MHz', m.line_rate_khz.toFixed(2) + ' kHz', m.refresh_hz.toFixed(2) + ' Hz',
                       (m.hsync || '') + 'hsync ' + (m.vsync || '') + 'vsync');
        else
            parts.push('an extended clock, whose rate the image does not tell');
        if (m.standard) parts.push('the standard ' + m.standard);
        return parts.join(', ');
    }

    // ------------------------------------------------------------ a settings list

    // A file of SETTING=VALUE lines (kesta-get's listing, or part of it) stored
    // as kesta-set --from stores it.
    async function applyList(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const name = fileNameOf(file, 'SETTINGS.TXT');
        theirs.set(own.list, name);
        putFile(own.list, bytes);
        putFile(own.bios, current());
        const result = run(['kesta-set', '--write', own.bios, '--from', own.list]);
        removeFile(own.list);
        if (result.status > 1) {
            showMessage('The settings of ' + name + ' are not stored; nothing has changed.\n' +
                        causesOf(result.err, own.bios + ': '));
            return;
        }
        if (result.status === 0 && sameBytes(getFile(own.bios), current())) {
            showMessage('The settings of ' + name + ' are those the BIOS holds already: nothing to change.',
                        'warning');
            return;
        }
        showMessage(result.err ? causesOf(result.err, own.bios + ': ') : '', 'warning');
        pushChange('Settings of ' + name, getFile(own.bios),
                   {args: ['kesta-set', '--write', BIOS, '--from', own.list], files: [[own.list, bytes]]});
    }

    function sameBytes(a, b) {
        if (!a || !b || a.length !== b.length) return false;
        for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
        return true;
    }

    // ------------------------------------------------------------ fonts

    function rowsOf(value) {
        return (value.match(/[01]{8}/g) || []).map((r) => parseInt(r, 2));
    }

    const kScale = 2;
    const kColumns = 16;
    const kRuler = 22;  // the room of the codes above and left of the grid, in pixels
    const hex = (n, digits) => n.toString(16).padStart(digits, '0');

    // One canvas per font: each glyph in the cell of its character code, rows of
    // sixteen, a grid between the cells and the codes along the edges, so that a
    // character the font lacks is an empty cell; arrow keys move the marked
    // character, Enter opens it.
    function drawFonts() {
        const box = $('fonts');
        box.replaceChildren();
        const target = $('font-target');
        const chosen = target.value;
        target.replaceChildren();
        for (const [font, glyphs] of state.fonts) {
            const option = document.createElement('option');
            option.value = font;
            option.textContent = font;
            target.append(option);
            box.append(fontSheet(font, glyphs));
        }
        if (chosen && state.fonts.has(chosen)) target.value = chosen;
        $('font-load').hidden = state.fonts.size === 0;
    }

    function fontSheet(font, glyphs) {
        const figure = document.createElement('figure');
        const caption = document.createElement('figcaption');
        caption.textContent = font + ', ' + glyphs.length + ' characters';
        const canvas = document.createElement('canvas');
        canvas.dataset.font = font;
        canvas.tabIndex = 0;
        canvas.setAttribute('role', 'img');
        const height = Math.max(1, ...glyphs.map((g) => rowsOf(g.value).length));
        const firstLine = Math.floor(Math.min(...glyphs.map((g) => g.code)) / kColumns);
        const lastLine = Math.floor(Math.max(...glyphs.map((g) => g.code)) / kColumns);
        const lines = lastLine - firstLine + 1;
        const cellW = (8 + 1) * kScale, cellH = (height + 1) * kScale;
        canvas.width = kRuler + kColumns * cellW + 1;
        canvas.height = kRuler + lines * cellH + 1;
        const cellOf = (g) => [kRuler + (g.code % kColumns) * cellW,
                               kRuler + (Math.floor(g.code / kColumns) - firstLine) * cellH];
        let marked = -1;
        const draw = () => {
            const context = canvas.getContext('2d');
            context.fillStyle = '#fff';
            context.fillRect(0, 0, canvas.width, canvas.height);
            context.fillStyle = '#666';
            context.font = '11px monospace';
            context.textBaseline = 'middle';
            context.textAlign = 'center';
            for (let x = 0; x < kColumns; ++x)
                context.fillText(hex(x, 1).toUpperCase(), kRuler + x * cellW + cellW / 2, kRuler / 2);
            context.textAlign = 'right';
            for (let y = 0; y < lines; ++y)
                context.fillText(hex(firstLine + y, 1).toUpperCase() + 'x', kRuler - 3, kRuler + y * cellH + cellH / 2);
            context.fillStyle = '#d4d4d4';
            for (let x = 0; x <= kColumns; ++x) context.fillRect(kRuler + x * cellW, kRuler, 1, lines * cellH + 1);
            for (let y = 0; y <= lines; ++y) context.fillRect(kRuler, kRuler + y * cellH, kColumns * cellW + 1, 1);
            glyphs.forEach((g, i) => {
                const [x0, y0] = cellOf(g);
                if (i === marked) {
                    context.fillStyle = '#0b57a4';
                    context.fillRect(x0 + 1, y0 + 1, cellW - 1, cellH - 1);
                }
                context.fillStyle = i === marked ? '#fff' : '#000';
                rowsOf(g.value).forEach((bits, y) => {
                    for (let x = 0; x < 8; ++x)
                        if (bits & (0x80 >> x))
                            context.fillRect(x0 + kScale / 2 + 1 + x * kScale, y0 + kScale / 2 + 1 + y * kScale,
                                             kScale, kScale);
                });
            });
            const label = marked >= 0 ? glyphs[marked].name : 'none';
            canvas.setAttribute('aria-label', font + ' font sheet, character codes along the edges; marked ' +
                                'character ' + label + '; arrow keys move, Enter opens it');
        };
        canvas.addEventListener('click', (e) => {
            const rect = canvas.getBoundingClientRect();
            const px = (e.clientX - rect.left) / rect.width * canvas.width - kRuler;
            const py = (e.clientY - rect.top) / rect.height * canvas.height - kRuler;
            if (px < 0 || py < 0) return;
            const code = (Math.floor(py / cellH) + firstLine) * kColumns + Math.floor(px / cellW);
            const i = glyphs.findIndex((g) => g.code === code);
            if (i < 0) return;
            marked = i;
            draw();
            openGlyph(glyphs[i]);
        });
        canvas.addEventListener('keydown', (e) => {
            const step = {ArrowLeft: -1, ArrowRight: 1, ArrowUp: -kColumns, ArrowDown: kColumns}[e.key];
            if (step !== undefined) {
                e.preventDefault();
                if (marked < 0) {
                    marked = 0;
                } else {
                    const want = glyphs[marked].code + step;
                    const i = glyphs.findIndex((g) => g.code === want);
                    if (i >= 0) marked = i;
                }
                draw();
            } else if (e.key === 'Enter' && marked >= 0) {
                e.preventDefault();
                openGlyph(glyphs[marked]);
            }
        });
        draw();
        figure.append(canvas, caption);
        return figure;
    }

    const editor = {glyph: null, rows: []};

    function openGlyph(glyph) {
        editor.glyph = glyph;
        editor.rows = rowsOf(glyph.value);
        $('glyph-title').textContent = glyph.setting;
        const grid = $('glyph-grid');
        grid.replaceChildren();
        editor.rows.forEach((bits, y) => {
            const line = document.createElement('div');
            line.setAttribute('role', 'row');
            for (let x = 0; x < 8; ++x) {
                const cell = document.createElement('button');
                cell.type = 'button';
                cell.className = 'pixel';
                cell.setAttribute('role', 'gridcell');
                cell.dataset.x = x;
                cell.dataset.y = y;
                cell.tabIndex = x === 0 && y === 0 ? 0 : -1;
                showPixel(cell);
                cell.addEventListener('click', () => togglePixel(cell));
                cell.addEventListener('keydown', (e) => movePixel(e, cell));
                line.append(cell);
            }
            grid.append(line);
        });
        $('glyph-editor').hidden = false;
        grid.querySelector('.pixel').focus();
    }

    function showPixel(cell) {
        const on = (editor.rows[cell.dataset.y] & (0x80 >> cell.dataset.x)) !== 0;
        cell.classList.toggle('on', on);
        cell.setAttribute('aria-pressed', on ? 'true' : 'false');
        cell.setAttribute('aria-label', 'row ' + (+cell.dataset.y + 1) + ', column ' + (+cell.dataset.x + 1));
    }

    function togglePixel(cell) {
        editor.rows[cell.dataset.y] ^= 0x80 >> cell.dataset.x;
        showPixel(cell);
    }

    function movePixel(e, cell) {
        let x = +cell.dataset.x, y = +cell.dataset.y;
        if (e.key === 'ArrowLeft') x = Math.max(0, x - 1);
        else if (e.key === 'ArrowRight') x = Math.min(7, x + 1);
        else if (e.key === 'ArrowUp') y = Math.max(0, y - 1);
        else if (e.key === 'ArrowDown') y = Math.min(editor.rows.length - 1, y + 1);
        else return;
        e.preventDefault();
        const next = $('glyph-grid').querySelector(`[data-x="${x}"][data-y="${y}"]`);
        cell.tabIndex = -1;
        next.tabIndex = 0;
        next.focus();
    }

    // The glyph's value in the listing's form: its rows, written as the
    // listing wrote them, with each row's digits put in place.
    function glyphValue(glyph, rows) {
        let i = 0;
        return glyph.value.replace(/[01]{8}/g, () => rows[i++].toString(2).padStart(8, '0'));
    }

    function storeGlyph() {
        if (!editor.glyph) return;
        if (storeSetting(editor.glyph.setting, glyphValue(editor.glyph, editor.rows)) !== false)
            $('glyph-editor').hidden = true;
    }

    // A gzip-compressed font file (.psf.gz) is unpacked by the browser, to at
    // most what kesta-fonts unpacks: a small file that unpacks to gigabytes is
    // refused once it passes that bound. Zero bytes after the end of the gzip
    // data, as some tools pad a file, are not part of it: the browser refuses
    // anything after the end, so the unpacking tries the file with its trailing
    // zeros taken off and then given back one by one (the gzip trailer itself may
    // end in zeros), and takes the one that unpacks.
    class Refusal extends Error {}

    async function gunzip(bytes, limit) {
        const unpack = async (packed) => {
            const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
            const parts = [];
            let size = 0;
            for (;;) {
                const {done, value} = await reader.read();
                if (done) break;
                size += value.length;
                if (size > limit) {
                    reader.cancel().catch(() => {});
                    throw new Refusal('it unpacks to more than ' + (limit >> 20) + ' MB, more than any font ' +
                                      'file holds (kesta-fonts stops there too)');
                }
                parts.push(value);
            }
            const out = new Uint8Array(size);
            let at = 0;
            for (const part of parts) {
                out.set(part, at);
                at += part.length;
            }
            return out;
        };
        let end = bytes.length;
        while (end > 0 && bytes[end - 1] === 0) --end;
        const zeros = bytes.length - end;
        let failure = null;
        for (let kept = 0; kept <= Math.min(zeros, 8); ++kept) {
            try {
                return await unpack(bytes.subarray(0, end + kept));
            } catch (error) {
                if (error instanceof Refusal) throw error;
                failure = error;
            }
        }
        if (zeros > 8) {
            try {
                return await unpack(bytes);
            } catch (error) {
                if (error instanceof Refusal) throw error;
            }
        }
        throw new Refusal('it is not a gzip file that can be unpacked (' + String(failure && failure.message) + ')');
    }

    async function fontBytes(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes;
        if (typeof DecompressionStream === 'undefined')
            throw new Refusal('this browser cannot unpack gzip files; unpack it first (gunzip)');
        return gunzip(bytes, kesta._kestaFontFileLimit());
    }

    // The glyphs of a font file into a BIOS font: planned as kesta-fonts --load
    // plans them, stored as kesta-set stores glyphs.
    async function loadFont(file) {
        const font = $('font-target').value;
        const name = fileNameOf(file, 'FONT');
        let bytes;
        try {
            bytes = await fontBytes(file);
        } catch (error) {
            if (!(error instanceof Refusal)) throw error;
            showMessage(name + ' is not loaded into ' + font + ': ' + error.message + '. Nothing has changed.');
            return;
        }
        theirs.set(own.font, name);
        putFile(own.font, bytes);
        putFile(own.bios, current());
        const plan = run(['font-load', own.bios, font, own.font]);
        removeFile(own.font);
        if (plan.status !== 0) {
            showMessage(name + ' is not loaded into ' + font + ': ' +
                        causesOf(plan.err, own.font + ': ', own.bios + ': ') + '. Nothing has changed.');
            return;
        }
        const lines = plan.out.split('\n');
        const count = parseInt(lines[0], 10);
        const glyphs = state.fonts.get(font) || [];
        const edits = [];
        for (const line of lines.slice(1, 1 + count)) {
            const [index, rowsHex] = line.split(' ');
            const rows = (rowsHex.match(/../g) || []).map((h) => parseInt(h, 16));
            const glyph = glyphs[parseInt(index, 10)];
            if (glyph) edits.push(glyph.setting + '=' + glyphValue(glyph, rows));
        }
        const report = lines.slice(1 + count).join('\n').trim();
        if (edits.length === 0) {
            showMessage(report, 'warning');
            return;
        }
        const result = run(['kesta-set', '--write', own.bios, ...edits]);
        if (result.status > 1) {
            showMessage([report, reportOf(result.out), causesOf(result.err, own.bios + ': ')]
                .filter(Boolean).join('\n'));
            return;
        }
        showMessage(report, 'warning');
        pushChange('Font ' + name + ' into ' + font, getFile(own.bios),
                   {args: ['kesta-set', '--write', BIOS, ...edits], files: []});
    }

    // ------------------------------------------------------------ changes

    // Each change keeps the run that made it (BIOS standing for the image's
    // name), so that any one of them can be taken back: the others are run
    // again, in their order, on the image as it was opened.
    const BIOS = {};

    function pushChange(label, bytes, step) {
        state.history.push({label, bytes, step});
        refresh();
    }

    function runStep(step, bytes) {
        putFile(own.bios, bytes);
        for (const [name, data] of step.files) putFile(name, data);
        const result = run(step.args.map((a) => (a === BIOS ? own.bios : a)));
        for (const [name] of step.files) removeFile(name);
        const ok = result.status === 0 || (step.args[0] === 'kesta-set' && result.status === 1);
        return ok ? getFile(own.bios) : null;
    }

    function undo(index = state.history.length - 1) {
        if (index < 1 || index >= state.history.length) return;
        const kept = [state.history[0]];
        let bytes = state.original;
        for (const change of state.history.slice(1)) {
            if (change === state.history[index]) continue;
            bytes = runStep(change.step, bytes);
            if (bytes === null) {
                showMessage('"' + state.history[index].label + '" cannot be undone alone: "' + change.label +
                            '" no longer applies without it.');
                putFile(own.bios, current());
                return;
            }
            kept.push({label: change.label, bytes, step: change.step});
        }
        state.history = kept;
        showMessage('');
        refresh();
    }

    function showHistory() {
        const list = $('history');
        list.replaceChildren();
        state.history.forEach((change, index) => {
            if (index === 0) return;
            const item = document.createElement('li');
            const label = document.createElement('span');
            label.textContent = change.label;
            const button = document.createElement('button');
            button.type = 'button';
            button.className = 'undo-one';
            button.textContent = 'Undo';
            button.setAttribute('aria-label', 'Undo ' + change.label);
            button.addEventListener('click', () => undo(index));
            item.append(label, ' ', button);
            list.append(item);
        });
        $('undo').disabled = state.history.length <= 1;
    }

    function showChanges() {
        if (state.history.length <= 1) {
            $('changes').textContent = 'No changes.';
            return;
        }
        // kesta-diff's dry run: what importing the current image's data file into the
        // image as it was opened stores.
        putFile(own.bios, current());
        run(['kesta', '-ba', own.changes, own.bios]);
        $('changes').textContent = said(run(['kesta-diff', own.opened, own.changes]).out);
        removeFile(own.changes);
    }

    // ------------------------------------------------------------ downloads

    function download(name, bytes, type) {
        const url = URL.createObjectURL(new Blob([bytes], {type}));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
    }

    function downloadBios() {
        download(state.name, current(), 'application/octet-stream');
    }

    function downloadData() {
        putFile(own.bios, current());
        const result = run(['kesta', '-ba', own.data, own.bios]);
        if (result.status !== 0) {
            showMessage('The data file cannot be made: ' + reportOf(result.out) + '\n' +
                        causesOf(result.err, own.data + ': '));
            return;
        }
        const bytes = getFile(own.data);
        removeFile(own.data);
        download(dataFileName(), dataFileBytes(bytes), 'text/plain');
    }

    // ------------------------------------------------------------ import, compare

    async function importData(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const name = fileNameOf(file, 'DATA.TXT');
        theirs.set(own.imported, name);
        putFile(own.imported, bytes);
        putFile(own.bios, current());
        const result = run(['kesta', '-i', own.imported, own.bios]);
        removeFile(own.imported);
        const report = said([reportOf(result.out), result.err].filter(Boolean).join('\n'));
        $('import-report').textContent = report;
        if (result.status !== 0) {
            showMessage(importRefusal(name, bytes, report));
            putFile(own.bios, current());
            return;
        }
        showMessage(result.err, 'warning');
        pushChange('Import of ' + name, getFile(own.bios),
                   {args: ['kesta', '-i', own.imported, BIOS], files: [[own.imported, bytes]]});
    }

    // Why a data file is not imported, in the page's words, with kesta's report
    // (the message and the line) under it.
    function importRefusal(name, bytes, report) {
        putFile(own.imported, bytes);
        const info = json(['kesta-info', '--json', own.imported]);
        removeFile(own.imported);
        if (info && info.kind === 'bios')
            return name + ' is a BIOS binary file, not a data file: nothing has changed. Open it in the ' +
                   '"BIOS binary file" box to edit it, or choose it under "Compare with a second BIOS".';
        return name + ' is not imported: nothing has changed. Mend the line kesta names below in the ' +
               'data file and choose it again.\n' + report;
    }

    async function compareWith(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        theirs.set(own.compare, fileNameOf(file, 'OTHER.BIN'));
        putFile(own.compare, bytes);
        putFile(own.bios, current());
        const result = run(['kesta-diff', own.bios, own.compare]);
        removeFile(own.compare);
        $('compare-report').textContent = said([result.out, result.err].filter(Boolean).join('\n'));
    }

    // ------------------------------------------------------------ wiring

    // A failure inside the module (an image that needs more memory than the
    // tab can give) ends the module: the page says so and starts a new one.
    function guarded(use) {
        return (...args) => {
            try {
                const done = use(...args);
                if (done && done.catch) done.catch(failed);
            } catch (error) {
                failed(error);
            }
        };
    }

    function failed(error) {
        const broken = error instanceof WebAssembly.RuntimeError || /Aborted|memory/i.test(String(error));
        if (!broken) {
            showMessage(String(error));
            return;
        }
        showSections(false);
        $('opened').textContent = '';
        showMessage('This file needs more memory than this page can have in the browser, so it is not ' +
                    'opened. The programs on the command line (kesta, kesta-get, kesta-set) take it.');
        start();
    }

    function whenFile(id, use) {
        $(id).addEventListener('change', (e) => {
            const file = e.target.files[0];
            if (file) guarded(use)(file);
            e.target.value = '';
        });
    }

    function wire() {
        whenFile('bios-file', openBios);
        whenFile('data-file', importData);
        whenFile('compare-file', compareWith);
        whenFile('font-file', loadFont);
        whenFile('settings-list', applyList);
        let previewing = 0;
        $('sign-on-text').addEventListener('input', () => {
            clearTimeout(previewing);
            previewing = setTimeout(guarded(() => drawSignOn($('sign-on-text').value)), 150);
        });
        let pending = 0;
        $('settings-filter').addEventListener('input', () => {
            clearTimeout(pending);
            pending = setTimeout(guarded(filterSettings), state.count > kLargeListing ? 150 : 0);
        });
        let drawing = false;
        $('settings').addEventListener('scroll', () => {
            if (drawing) return;
            drawing = true;
            requestAnimationFrame(() => {
                drawing = false;
                guarded(drawRows)();
            });
        });
        $('undo').addEventListener('click', guarded(() => undo()));
        $('download-bios').addEventListener('click', guarded(downloadBios));
        $('download-data').addEventListener('click', guarded(downloadData));
        $('glyph-store').addEventListener('click', guarded(storeGlyph));
        $('glyph-close').addEventListener('click', () => { $('glyph-editor').hidden = true; });
        $('sign-on-store').addEventListener('click', guarded(storeSignOn));
        const zone = document.body;
        zone.addEventListener('dragover', (e) => {
            e.preventDefault();
            $('drop-zone').classList.add('dragging');
        });
        zone.addEventListener('dragleave', () => $('drop-zone').classList.remove('dragging'));
        zone.addEventListener('drop', (e) => {
            e.preventDefault();
            $('drop-zone').classList.remove('dragging');
            const file = e.dataTransfer.files[0];
            if (file) guarded(openBios)(file);
        });
    }

    let wired = false;
    function start() {
        kesta = null;
        delete document.body.dataset.ready;
        createKesta({
            print: () => {},
            printErr: (line) => stderrLines.push(line),
        }).then((module) => {
            kesta = module;
            if (!wired) wire();
            wired = true;
            $('ready').textContent = 'Ready. Nothing you open leaves this page.';
            document.body.dataset.ready = 'true';
        }, (error) => {
            $('ready').textContent = 'The page could not start: ' + error;
        });
    }
    start();
})();
