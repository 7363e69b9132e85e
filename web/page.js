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

    // Runs a program as on a command line: {status, out, err, available}.
    function run(args) {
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
        return {status, out: textOf(outputBytes()), err, available: status !== -1};
    }

    // ------------------------------------------------------------ state

    const state = {
        name: '',          // the BIOS binary file's name, as the programs see it
        original: null,    // its bytes as opened
        history: [],       // {label, bytes}: the image after each change, the first as opened
        settings: [],      // kesta-get's listing of the current image
        rows: new Map(),   // SETTING -> its row
    };
    const current = () => state.history[state.history.length - 1].bytes;
    const originalName = () => 'opened/' + state.name;

    function fileNameOf(file, fallback) {
        const base = (file.name || '').split(/[\\/]/).pop().replace(/[\u0000-\u001f]/g, '');
        return base === '' || base === '.' || base === '..' ? fallback : base;
    }

    function dataFileName() {
        const stem = state.name.replace(/\.[^.]*$/, '') || 'BIOS';
        return 'export/' + stem + '.TXT';
    }

    // ------------------------------------------------------------ messages

    function showMessage(text, kind) {
        const box = $('message');
        box.textContent = text;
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

    function openBytes(name, bytes) {
        showMessage('');
        putFile(name, bytes);
        const check = run(['kesta', '-ba', 'check/' + name + '.TXT', name]);
        removeFile('check/' + name + '.TXT');
        if (check.status !== 0) {
            const info = run(['kesta-info', name]);
            const reason = info.out.split('\n').filter((l) => /^\s+refused\s/.test(l))
                .map((l) => l.trim().replace(/^refused\s+/, '')).join('\n');
            showMessage([name + ': ' + reportOf(check.out), check.err, reason].filter(Boolean).join('\n'));
            removeFile(name);
            showSections(false);
            $('opened').textContent = '';
            return;
        }
        state.name = name;
        state.original = bytes;
        state.history = [{label: 'Opened ' + name, bytes}];
        putFile(originalName(), bytes);
        $('opened').textContent = name + ', ' + bytes.length + ' bytes';
        showSections(true);
        $('import-report').textContent = '';
        $('compare-report').textContent = '';
        buildSettings();
        refresh({listed: true});
    }

    function showSections(shown) {
        for (const id of ['summary-section', 'settings-section', 'fonts-section', 'changes-section',
                          'download-section', 'import-section', 'compare-section'])
            $(id).hidden = !shown;
    }

    // Everything shown of the current image, after it changed (`listed`: the
    // settings shown are the current image's already).
    function refresh({listed = false} = {}) {
        putFile(state.name, current());
        $('summary').textContent = run(['kesta-info', state.name]).out;
        if (!listed) updateSettings();
        drawFonts();
        showChanges();
    }

    // ------------------------------------------------------------ settings

    function listSettings() {
        const got = run(['kesta-get', state.name, '--json']);
        if (!got.available || got.status !== 0) return null;
        try {
            return JSON.parse(got.out);
        } catch (e) {
            return null;
        }
    }

    function buildSettings() {
        const box = $('settings');
        box.replaceChildren();
        state.rows.clear();
        const list = listSettings();
        state.settings = list || [];
        if (list === null) {
            $('settings-count').textContent = 'The settings cannot be listed by this build.';
            return;
        }
        const sections = new Map();
        const fragment = document.createDocumentFragment();
        for (const s of list) {
            const key = s.section;
            let group = sections.get(key);
            if (!group) {
                group = document.createElement('details');
                group.className = 'setting-section';
                // The long tables start closed; the filter opens what it finds.
                group.open = key !== 'FONT' && key !== 'PARM';
                const title = document.createElement('summary');
                title.textContent = key;
                group.append(title);
                sections.set(key, group);
                fragment.append(group);
            }
            group.append(settingRow(s));
        }
        box.append(fragment);
        filterSettings();
    }

    function settingRow(s) {
        const row = document.createElement('div');
        row.className = 'setting';
        row.dataset.setting = s.setting;
        const id = 'setting-' + state.rows.size;
        const label = document.createElement('label');
        label.htmlFor = id;
        label.textContent = s.setting;
        const value = document.createElement('code');
        value.className = 'value';
        value.textContent = s.value;
        const input = document.createElement('input');
        input.id = id;
        input.type = 'text';
        input.value = s.value;
        input.spellcheck = false;
        input.autocomplete = 'off';
        input.setAttribute('aria-describedby', id + '-why');
        const why = document.createElement('span');
        why.className = 'why';
        why.id = id + '-why';
        why.setAttribute('aria-live', 'polite');
        input.addEventListener('change', () => storeSetting(s.setting, input.value));
        // While typing, the value is checked as kesta-set checks it, without storing it.
        let pending = 0;
        input.addEventListener('input', () => {
            clearTimeout(pending);
            pending = setTimeout(() => checkSetting(s.setting, input.value), 250);
        });
        input.addEventListener('keydown', (e) => {
            if (e.key === 'Escape') {
                input.value = value.textContent;
                row.classList.remove('refused');
                why.textContent = '';
            }
        });
        row.append(label, value, input, why);
        state.rows.set(s.setting, {row, value, input, why});
        return row;
    }

    function updateSettings() {
        const list = listSettings();
        if (list === null) return;
        state.settings = list;
        for (const s of list) {
            const r = state.rows.get(s.setting);
            if (!r) continue;
            r.value.textContent = s.value;
            if (!r.row.classList.contains('refused')) r.input.value = s.value;
        }
    }

    function checkSetting(setting, value) {
        const r = state.rows.get(setting);
        if (!r || value !== r.input.value) return;
        if (value === r.value.textContent) {
            r.row.classList.remove('refused');
            r.input.removeAttribute('aria-invalid');
            r.why.textContent = '';
            return;
        }
        putFile(state.name, current());
        const result = run(['kesta-set', state.name, setting + '=' + value]);
        const refused = result.status > 1;
        r.row.classList.toggle('refused', refused);
        if (refused) r.input.setAttribute('aria-invalid', 'true');
        else r.input.removeAttribute('aria-invalid');
        r.why.textContent = refused ? result.err || reportOf(result.out) : '';
    }

    // Stores one setting as kesta-set --write does, or shows its refusal at the row.
    function storeSetting(setting, value) {
        const r = state.rows.get(setting);
        if (r && value === r.value.textContent) {
            r.row.classList.remove('refused');
            r.why.textContent = '';
            return;
        }
        putFile(state.name, current());
        const edit = setting + '=' + value;
        const result = run(['kesta-set', '--write', state.name, edit]);
        if (result.status > 1) {
            if (r) {
                r.row.classList.add('refused');
                r.input.setAttribute('aria-invalid', 'true');
                r.why.textContent = result.err || reportOf(result.out);
            } else {
                showMessage([reportOf(result.out), result.err].filter(Boolean).join('\n'));
            }
            return false;
        }
        if (r) {
            r.row.classList.remove('refused');
            r.input.removeAttribute('aria-invalid');
            r.why.textContent = '';
        }
        pushChange(edit, getFile(state.name), {args: ['kesta-set', '--write', BIOS, edit], files: []});
        return true;
    }

    function filterSettings() {
        const words = $('settings-filter').value.trim().toUpperCase();
        let shown = 0;
        for (const group of $('settings').children) {
            let any = 0;
            for (const row of group.querySelectorAll('.setting')) {
                const match = words === '' || row.dataset.setting.toUpperCase().includes(words);
                row.hidden = !match;
                if (match) any += 1;
            }
            group.hidden = any === 0;
            if (words !== '' && any > 0 && any < 200) group.open = true;
            shown += any;
        }
        $('settings-count').textContent = shown + ' of ' + state.settings.length + ' settings';
    }

    // ------------------------------------------------------------ fonts

    // The glyphs of each font from the listing: FONT section, entry the font,
    // name the character code, value the rows joined.
    function fontsOf(list) {
        const fonts = new Map();
        for (const s of list) {
            if (s.section !== 'FONT') continue;
            if (!fonts.has(s.entry)) fonts.set(s.entry, []);
            fonts.get(s.entry).push(s);
        }
        return fonts;
    }

    function rowsOf(value) {
        return (value.match(/[01]{8}/g) || []).map((r) => parseInt(r, 2));
    }

    const kScale = 2;
    const kColumns = 16;

    // One canvas per font, the glyphs in rows of 16 as the font sheets draw
    // them; arrow keys move the marked character, Enter opens it.
    function drawFonts() {
        const box = $('fonts');
        box.replaceChildren();
        const target = $('font-target');
        const chosen = target.value;
        target.replaceChildren();
        const fonts = fontsOf(state.settings);
        for (const [font, glyphs] of fonts) {
            const option = document.createElement('option');
            option.value = font;
            option.textContent = font;
            target.append(option);
            box.append(fontSheet(font, glyphs));
        }
        if (chosen && fonts.has(chosen)) target.value = chosen;
        $('font-load').hidden = fonts.size === 0;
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
        const lines = Math.ceil(glyphs.length / kColumns);
        const cellW = 8 + 1, cellH = height + 1;
        canvas.width = kColumns * cellW * kScale + kScale;
        canvas.height = lines * cellH * kScale + kScale;
        let marked = -1;
        const draw = () => {
            const context = canvas.getContext('2d');
            context.fillStyle = '#fff';
            context.fillRect(0, 0, canvas.width, canvas.height);
            glyphs.forEach((g, i) => {
                const x0 = (i % kColumns) * cellW, y0 = Math.floor(i / kColumns) * cellH;
                if (i === marked) {
                    context.fillStyle = '#0b57a4';
                    context.fillRect(x0 * kScale, y0 * kScale, (cellW + 1) * kScale, (cellH + 1) * kScale);
                }
                context.fillStyle = i === marked ? '#fff' : '#000';
                rowsOf(g.value).forEach((bits, y) => {
                    for (let x = 0; x < 8; ++x)
                        if (bits & (0x80 >> x))
                            context.fillRect((x0 + x + 1) * kScale, (y0 + y + 1) * kScale, kScale, kScale);
                });
            });
            const label = marked >= 0 ? glyphs[marked].name : 'none';
            canvas.setAttribute('aria-label', font + ' font sheet; marked character ' + label +
                                '; arrow keys move, Enter opens it');
        };
        canvas.addEventListener('click', (e) => {
            const rect = canvas.getBoundingClientRect();
            const x = Math.floor((e.clientX - rect.left) / rect.width * kColumns);
            const y = Math.floor((e.clientY - rect.top) / rect.height * lines);
            const i = y * kColumns + x;
            if (!glyphs[i]) return;
            marked = i;
            draw();
            openGlyph(glyphs[i]);
        });
        canvas.addEventListener('keydown', (e) => {
            const step = {ArrowLeft: -1, ArrowRight: 1, ArrowUp: -kColumns, ArrowDown: kColumns}[e.key];
            if (step !== undefined) {
                e.preventDefault();
                marked = Math.min(glyphs.length - 1, Math.max(0, (marked < 0 ? 0 : marked + step)));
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

    // A gzip-compressed console font (.psf.gz) is unpacked by the browser first.
    async function fontBytes(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (bytes[0] !== 0x1f || bytes[1] !== 0x8b || typeof DecompressionStream === 'undefined') return bytes;
        const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
        return new Uint8Array(await new Response(stream).arrayBuffer());
    }

    // The glyphs of a font file into a BIOS font: planned as kesta-fonts --load
    // plans them, stored as kesta-set stores glyphs.
    async function loadFont(file) {
        const font = $('font-target').value;
        const name = fileNameOf(file, 'FONT');
        putFile(name, await fontBytes(file));
        putFile(state.name, current());
        const plan = run(['font-load', state.name, font, name]);
        removeFile(name);
        if (plan.status !== 0) {
            showMessage([reportOf(plan.out), plan.err].filter(Boolean).join('\n'));
            return;
        }
        const lines = plan.out.split('\n');
        const count = parseInt(lines[0], 10);
        const glyphs = fontsOf(state.settings).get(font) || [];
        const edits = [];
        for (const line of lines.slice(1, 1 + count)) {
            const [index, hex] = line.split(' ');
            const rows = (hex.match(/../g) || []).map((h) => parseInt(h, 16));
            const glyph = glyphs[parseInt(index, 10)];
            if (glyph) edits.push(glyph.setting + '=' + glyphValue(glyph, rows));
        }
        const report = lines.slice(1 + count).join('\n').trim();
        if (edits.length === 0) {
            showMessage(report, 'warning');
            return;
        }
        const result = run(['kesta-set', '--write', state.name, ...edits]);
        if (result.status > 1) {
            showMessage([report, reportOf(result.out), result.err].filter(Boolean).join('\n'));
            return;
        }
        showMessage(report, 'warning');
        pushChange('Font ' + name + ' into ' + font, getFile(state.name),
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
        putFile(state.name, bytes);
        for (const [name, data] of step.files) putFile(name, data);
        const result = run(step.args.map((a) => (a === BIOS ? state.name : a)));
        for (const [name] of step.files) removeFile(name);
        const ok = result.status === 0 || (step.args[0] === 'kesta-set' && result.status === 1);
        return ok ? getFile(state.name) : null;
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
                putFile(state.name, current());
                return;
            }
            kept.push({label: change.label, bytes, step: change.step});
        }
        state.history = kept;
        showMessage('');
        refresh();
    }

    function showChanges() {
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
        if (state.history.length <= 1) {
            $('changes').textContent = 'No changes.';
            return;
        }
        // kesta-diff's dry run: what importing the current image's data file into the
        // image as it was opened stores.
        const data = 'changes/' + dataFileName().split('/').pop();
        run(['kesta', '-ba', data, state.name]);
        $('changes').textContent = run(['kesta-diff', originalName(), data]).out;
        removeFile(data);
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
        putFile(state.name, current());
        const name = dataFileName();
        const result = run(['kesta', '-ba', name, state.name]);
        if (result.status !== 0) {
            showMessage([reportOf(result.out), result.err].filter(Boolean).join('\n'));
            return;
        }
        download(name.split('/').pop(), getFile(name), 'text/plain');
    }

    // ------------------------------------------------------------ import, compare

    async function importData(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        // Under its own name, as kesta's warnings name it, unless that is the BIOS's.
        let name = fileNameOf(file, 'DATA.TXT');
        if (name === state.name || name === originalName()) name = 'import/' + name;
        putFile(name, bytes);
        putFile(state.name, current());
        const result = run(['kesta', '-i', name, state.name]);
        removeFile(name);
        const report = [reportOf(result.out), result.err].filter(Boolean).join('\n');
        $('import-report').textContent = report;
        if (result.status !== 0) {
            showMessage(report);
            putFile(state.name, current());
            return;
        }
        showMessage(result.err, 'warning');
        pushChange('Import of ' + fileNameOf(file, 'DATA.TXT'), getFile(state.name),
                   {args: ['kesta', '-i', name, BIOS], files: [[name, bytes]]});
    }

    async function compareWith(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const name = 'compare/' + fileNameOf(file, 'OTHER.BIN');
        putFile(name, bytes);
        putFile(state.name, current());
        const result = run(['kesta-diff', state.name, name]);
        removeFile(name);
        $('compare-report').textContent = [result.out, result.err].filter(Boolean).join('\n');
    }

    // ------------------------------------------------------------ wiring

    function whenFile(id, use) {
        $(id).addEventListener('change', (e) => {
            const file = e.target.files[0];
            if (file) use(file).catch((error) => showMessage(String(error)));
            e.target.value = '';
        });
    }

    function wire() {
        whenFile('bios-file', openBios);
        whenFile('data-file', importData);
        whenFile('compare-file', compareWith);
        whenFile('font-file', loadFont);
        $('settings-filter').addEventListener('input', filterSettings);
        $('undo').addEventListener('click', () => undo());
        $('download-bios').addEventListener('click', downloadBios);
        $('download-data').addEventListener('click', downloadData);
        $('glyph-store').addEventListener('click', storeGlyph);
        $('glyph-close').addEventListener('click', () => { $('glyph-editor').hidden = true; });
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
            if (file) openBios(file).catch((error) => showMessage(String(error)));
        });
    }

    createKesta({
        print: () => {},
        printErr: (line) => stderrLines.push(line),
    }).then((module) => {
        kesta = module;
        wire();
        $('ready').textContent = 'Ready. Nothing you open leaves this page.';
        document.body.dataset.ready = 'true';
    }, (error) => {
        $('ready').textContent = 'The page could not start: ' + error;
    });
})();
