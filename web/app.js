// The device view of `ddhost web`: plain script, no framework. Every value
// shown comes from the server's API, which reads it from the device.
'use strict';

const WORDS = {
  en: {
    'primary value': 'Primary value', 'loop current': 'Loop current', 'percent of range': 'Percent of range',
    language: 'Language', trend: 'Trend', methods: 'Methods', ok: 'OK', cancel: 'Cancel', close: 'Close',
    save: 'Save', 'read only': 'read only', 'status ok': 'Device OK', 'nothing sent': 'nothing sent',
    'read again': 'Read again after the change', aborted: 'Aborted', 'abort methods': 'Abort methods run',
    none: 'none', done: 'Finished', busy: 'The device is busy', 'out of range': 'out of the range',
    'too long': 'longer than', characters: 'characters', range: 'Range', unreadable: 'not readable',
    'not written': 'The device did not take the value', written: 'Written', time: 'time',
    'method ended': 'The method has finished.', reason: 'Reason', 'not a number': 'not a number',
    'whole number': 'not a whole number', 'value for': 'Value for', message: 'Message', loading: 'loading…',
    configuration: 'Configuration', upload: 'Upload to a file',
    'connection lost': 'The connection to the server was lost', edit: 'Edit',
    'to write': 'to write', 
    compare: 'Compare with a file', download: 'Download a file', 'no difference': 'No difference',
    'in the file': 'In the file', 'on the device': 'On the device', parameter: 'Parameter',
    'download plan': 'Download plan', 'nothing written yet': 'Nothing is written until you confirm.',
    write: 'Write', unchanged: 'unchanged', skipped: 'skipped', refused: 'refused', unanswered: 'no answer',
    'not reached': 'not reached', 'download refused': 'The download is refused: nothing will be written',
    'download result': 'Download result', 'read back': 'Read back from the device', 'differs': 'differs',
  },
  de: {
    'primary value': 'Primärwert', 'loop current': 'Schleifenstrom', 'percent of range': 'Prozent des Messbereichs',
    language: 'Sprache', trend: 'Verlauf', methods: 'Methoden', ok: 'OK', cancel: 'Abbrechen', close: 'Schließen',
    save: 'Speichern', 'read only': 'nur lesbar', 'status ok': 'Gerät in Ordnung', 'nothing sent': 'nichts gesendet',
    'read again': 'Nach der Änderung neu gelesen', aborted: 'Abgebrochen', 'abort methods': 'Ausgeführte Abbruchmethoden',
    none: 'keine', done: 'Abgeschlossen', busy: 'Das Gerät ist belegt', 'out of range': 'außerhalb des Bereichs',
    'too long': 'länger als', characters: 'Zeichen', range: 'Bereich', unreadable: 'nicht lesbar',
    'not written': 'Das Gerät hat den Wert nicht übernommen', written: 'Geschrieben', time: 'Zeit',
    'method ended': 'Die Methode ist beendet.', reason: 'Grund', 'not a number': 'keine Zahl',
    'whole number': 'keine ganze Zahl', 'value for': 'Wert für', message: 'Meldung', loading: 'wird geladen …',
    configuration: 'Konfiguration', upload: 'In eine Datei hochladen',
    'connection lost': 'Die Verbindung zum Server ist unterbrochen', edit: 'Bearbeiten',
    'to write': 'zu schreiben', 
    compare: 'Mit einer Datei vergleichen', download: 'Datei ins Gerät schreiben', 'no difference': 'Kein Unterschied',
    'in the file': 'In der Datei', 'on the device': 'Im Gerät', parameter: 'Parameter',
    'download plan': 'Download-Plan', 'nothing written yet': 'Es wird erst nach Ihrer Bestätigung etwas geschrieben.',
    write: 'Schreiben', unchanged: 'unverändert', skipped: 'übersprungen', refused: 'abgelehnt', unanswered: 'keine Antwort',
    'not reached': 'nicht erreicht', 'download refused': 'Der Download wird abgelehnt: es wird nichts geschrieben',
    'download result': 'Ergebnis des Downloads', 'read back': 'Aus dem Gerät zurückgelesen', 'differs': 'weicht ab',
  },
  fr: {
    'primary value': 'Valeur primaire', 'loop current': 'Courant de boucle', 'percent of range': "Pourcentage de l'échelle",
    language: 'Langue', trend: 'Tendance', methods: 'Méthodes', ok: 'OK', cancel: 'Annuler', close: 'Fermer',
    save: 'Enregistrer', 'read only': 'lecture seule', 'status ok': 'Appareil en bon état', 'nothing sent': 'rien envoyé',
    'read again': 'Relu après la modification', aborted: 'Interrompu', 'abort methods': "Méthodes d'interruption exécutées",
    none: 'aucune', done: 'Terminé', busy: "L'appareil est occupé", 'out of range': 'hors de la plage',
    'too long': 'plus long que', characters: 'caractères', range: 'Plage', unreadable: 'illisible',
    'not written': "L'appareil n'a pas accepté la valeur", written: 'Écrit', time: 'heure',
    'method ended': 'La méthode est terminée.', reason: 'Motif', 'not a number': "ce n'est pas un nombre",
    'whole number': "ce n'est pas un nombre entier", 'value for': 'Valeur pour', message: 'Message', loading: 'chargement…',
    configuration: 'Configuration', upload: 'Téléverser dans un fichier',
    'connection lost': 'La connexion au serveur est interrompue', edit: 'Modifier',
    'to write': 'à écrire', 
    compare: 'Comparer avec un fichier', download: "Charger un fichier dans l'appareil", 'no difference': 'Aucune différence',
    'in the file': 'Dans le fichier', 'on the device': "Dans l'appareil", parameter: 'Paramètre',
    'download plan': 'Plan du téléchargement', 'nothing written yet': "Rien n'est écrit avant votre confirmation.",
    write: 'Écrire', unchanged: 'inchangé', skipped: 'ignoré', refused: 'refusé', unanswered: 'sans réponse',
    'not reached': 'non atteint', 'download refused': 'Le téléchargement est refusé : rien ne sera écrit',
    'download result': 'Résultat du téléchargement', 'read back': "Relu dans l'appareil", 'differs': 'diffère',
  },
  it: {
    'primary value': 'Valore primario', 'loop current': 'Corrente di loop', 'percent of range': 'Percentuale del campo',
    language: 'Lingua', trend: 'Andamento', methods: 'Metodi', ok: 'OK', cancel: 'Annulla', close: 'Chiudi',
    save: 'Salva', 'read only': 'sola lettura', 'status ok': 'Dispositivo in ordine', 'nothing sent': 'nulla inviato',
    'read again': 'Riletto dopo la modifica', aborted: 'Interrotto', 'abort methods': 'Metodi di interruzione eseguiti',
    none: 'nessuno', done: 'Concluso', busy: 'Il dispositivo è occupato', 'out of range': 'fuori campo',
    'too long': 'più lungo di', characters: 'caratteri', range: 'Campo', unreadable: 'non leggibile',
    'not written': 'Il dispositivo non ha accettato il valore', written: 'Scritto', time: 'ora',
    'method ended': 'Il metodo è terminato.', reason: 'Motivo', 'not a number': 'non è un numero',
    'whole number': 'non è un numero intero', 'value for': 'Valore per', message: 'Messaggio', loading: 'caricamento…',
    configuration: 'Configurazione', upload: 'Carica in un file',
    'connection lost': 'La connessione al server si è interrotta', edit: 'Modifica',
    'to write': 'da scrivere', 
    compare: 'Confronta con un file', download: 'Scrivi un file nel dispositivo', 'no difference': 'Nessuna differenza',
    'in the file': 'Nel file', 'on the device': 'Nel dispositivo', parameter: 'Parametro',
    'download plan': 'Piano del download', 'nothing written yet': 'Nulla viene scritto prima della tua conferma.',
    write: 'Scrivi', unchanged: 'invariato', skipped: 'saltato', refused: 'rifiutato', unanswered: 'nessuna risposta',
    'not reached': 'non raggiunto', 'download refused': 'Il download è rifiutato: non verrà scritto nulla',
    'download result': 'Esito del download', 'read back': 'Riletto dal dispositivo', 'differs': 'diverso',
  },
  kt: {
    'primary value': 'Shuyō-chi', 'loop current': 'Rūpu denryū', 'percent of range': 'Hanni no pāsento',
    language: 'Gengo', trend: 'Torendo', methods: 'Mesoddo', ok: 'OK', cancel: 'Kyanseru', close: 'Tojiru',
    save: 'Hozon', 'read only': 'yomitori sen\'yō', 'status ok': 'Kiki seijō', 'nothing sent': 'nani mo sōshin shite imasen',
    'read again': 'Henkō-go ni yomi-naoshimashita', aborted: 'Chūdan', 'abort methods': 'Jikkō shita chūdan mesoddo',
    none: 'nashi', done: 'Kanryō', busy: 'Kiki wa shiyō-chū desu', 'out of range': 'hanni-gai',
    'too long': 'yori nagai', characters: 'moji', range: 'Hanni', unreadable: 'yomitori fuka',
    'not written': 'Kiki wa atai o ukeiremasen deshita', written: 'Kakikomi kanryō', time: 'jikoku',
    'method ended': 'Mesoddo ga shūryō shimashita.', reason: 'Riyū', 'not a number': 'sūji de wa arimasen',
    'whole number': 'seisū de wa arimasen', 'value for': 'Atai:', message: 'Messēji', loading: 'yomikomi-chū…',
    configuration: 'Kōsei', upload: 'Fairu ni appurōdo',
    'connection lost': 'Sābā to no setsuzoku ga kiremashita', edit: 'Henshū',
    'to write': 'kakikomi yotei', 
    compare: 'Fairu to hikaku', download: 'Fairu o kiki ni daunrōdo', 'no difference': 'Sai wa arimasen',
    'in the file': 'Fairu no atai', 'on the device': 'Kiki no atai', parameter: 'Paramēta',
    'download plan': 'Daunrōdo keikaku', 'nothing written yet': 'Kakunin suru made nani mo kakikomimasen.',
    write: 'Kakikomu', unchanged: 'henkō nashi', skipped: 'sukippu', refused: 'kyohi', unanswered: 'ōtō nashi',
    'not reached': 'mitōtatsu', 'download refused': 'Daunrōdo wa kyohi saremashita: nani mo kakikomimasen',
    'download result': 'Daunrōdo kekka', 'read back': 'Kiki kara yomi-modoshimashita', 'differs': 'sai ari',
  },
};

const state = {
  lang: 'en',
  token: '',
  menu: 'root_menu',
  tree: null,
  samples: [],
  units: { pv: '', current: '' },
  header: null,
};

function t(word) {
  return (WORDS[state.lang] && WORDS[state.lang][word]) || WORDS.en[word] || word;
}

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null) e.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

// ---------------------------------------------------------------------------
// The API

function headers(json) {
  const h = {};
  if (state.token) h['X-Ddhost-Token'] = state.token;
  if (json) h['Content-Type'] = 'application/json';
  return h;
}

function withLang(path) {
  return path + (path.includes('?') ? '&' : '?') + 'lang=' + encodeURIComponent(state.lang);
}

// GET or POST; resolves to {status, body}.
async function api(path, body) {
  const init = body === undefined ? { headers: headers(false) }
    : { method: 'POST', headers: headers(true), body: JSON.stringify(body) };
  const res = await fetch(withLang(path), init);
  let data = null;
  try { data = await res.json(); } catch (e) { data = { error: res.statusText }; }
  return { status: res.status, body: data };
}

function notice(text) {
  const n = document.getElementById('notice');
  n.textContent = text || '';
  n.hidden = !text;
}

// ---------------------------------------------------------------------------
// The header

function shown(v) {
  if (!v) return '–';
  return v.text + (v.unit ? ' ' + v.unit : '');
}

async function loadHeader() {
  const { status, body } = await api('/api/device');
  if (status !== 200) return notice(body.error);
  state.header = body;
  const texts = body.texts || {};
  document.getElementById('tag').textContent = texts.tag ? texts.tag.text : '–';
  document.getElementById('model').textContent = body.identity ? (body.identity.model || '') : '';
  document.getElementById('manufacturer').textContent = body.identity ? body.identity.manufacturer : '';
  document.getElementById('pv').textContent = shown(body.primaryValue);
  document.getElementById('pv-label').textContent = body.primaryValue ? body.primaryValue.label : '';
  document.getElementById('current').textContent = shown(body.loopCurrent);
  document.getElementById('percent').textContent = shown(body.percentOfRange);
  state.units.pv = body.primaryValue && body.primaryValue.unit || '';
  state.units.current = body.loopCurrent && body.loopCurrent.unit || '';
  const indicators = document.getElementById('status');
  indicators.replaceChildren();
  const bits = body.status || [];
  if (bits.length === 0) indicators.append(el('span', { class: 'indicator good' }, t('status ok')));
  for (const b of bits) {
    const severe = b.name === 'device_status' && (b.mask & 0x80);
    indicators.append(el('span', { class: 'indicator ' + (severe ? 'bad' : 'warn'), title: b.label }, b.text));
  }
  drawTrend();
}

// ---------------------------------------------------------------------------
// The menu tree and the view of one menu

function treeItem(node) {
  const li = el('li');
  const link = el('a', { href: '#', 'data-menu': node.name, class: node.name === state.menu ? 'current' : '' },
    node.label);
  link.addEventListener('click', (ev) => { ev.preventDefault(); notice(''); openMenu(node.name); });
  li.append(link);
  const subs = (node.children || []).filter((c) => c.kind === 'menu');
  if (subs.length) li.append(el('ul', {}, ...subs.map(treeItem)));
  return li;
}

function renderTree() {
  const nav = document.getElementById('tree');
  nav.replaceChildren(el('ul', {}, treeItem(state.tree)));
}

function findMenu(node, name) {
  if (node.name === name) return node;
  for (const c of node.children || []) {
    const f = c.kind === 'menu' && findMenu(c, name);
    if (f) return f;
  }
  return null;
}

function valueText(node) {
  if (node.unreadable) return t('unreadable') + ': ' + node.unreadable;
  return (node.value ?? '') + (node.unit ? ' ' + node.unit : '');
}

function variableRow(node) {
  const value = el('span', { class: 'value' + (node.readOnly ? ' readonly' : ''), 'data-value': node.name },
    valueText(node));
  const row = el('div', { class: 'row variable', 'data-var': node.name },
    el('span', { class: 'label' }, node.label), value);
  if (node.readOnly) {
    row.append(el('span', { class: 'ro' }, t('read only')));
  } else {
    const button = el('button', { class: 'edit', 'data-edit': node.name, title: t('edit') }, '✎');
    button.addEventListener('click', () => startEdit(row, node));
    value.addEventListener('click', () => startEdit(row, node));
    row.append(button);
  }
  return row;
}

function renderEntries(container, node, depth) {
  for (const c of node.children || []) {
    if (c.kind === 'variable') container.append(variableRow(c));
    else if (c.kind === 'method') {
      const b = el('button', { class: 'method', 'data-method': c.name }, '▶ ' + c.label);
      b.addEventListener('click', () => startMethod(c.name));
      container.append(el('div', { class: 'row' }, b));
    } else if (c.kind === 'menu') {
      const group = el('fieldset', { class: 'group', 'data-group': c.name }, el('legend', {}, c.label));
      if (depth < 2) renderEntries(group, c, depth + 1);
      else {
        const a = el('a', { href: '#', 'data-menu': c.name }, '→ ' + c.label);
        a.addEventListener('click', (ev) => { ev.preventDefault(); openMenu(c.name); });
        group.append(a);
      }
      container.append(group);
    }
  }
}

function renderView(node) {
  document.getElementById('view-title').textContent = node.label;
  const body = document.getElementById('view-body');
  body.replaceChildren();
  renderEntries(body, node, 1);
  body.dataset.menu = node.name;
}

async function loadTree() {
  const { status, body } = await api('/api/menu?name=root_menu');
  if (status !== 200) return notice(body.error);
  state.tree = body;
  renderTree();
}

// Opens a menu: its values are read now. The menu chosen last is the one
// shown: a reading that comes back after a later choice is dropped (a click
// while the language changes reopens the menu shown before).
let menuTurn = 0;
async function openMenu(name) {
  state.menu = name;
  const turn = ++menuTurn;
  const view = document.getElementById('view-body');
  view.dataset.loading = '1';
  const { status, body } = await api('/api/menu?name=' + encodeURIComponent(name));
  if (turn !== menuTurn) return;
  delete view.dataset.loading;
  if (status !== 200) return notice(body.error);
  renderView(body);
  for (const a of document.querySelectorAll('#tree a')) a.classList.toggle('current', a.dataset.menu === name);
  document.getElementById('view').dataset.shown = name;
}

// ---------------------------------------------------------------------------
// Editing in place

// What the page itself refuses before sending anything.
function localRefusal(shape, text) {
  if (shape.input === 'number' || shape.input === 'integer') {
    const v = Number(text.trim());
    if (text.trim() === '' || !Number.isFinite(v)) return t('not a number');
    if (shape.input === 'integer' && !Number.isInteger(v)) return t('whole number');
    if ((shape.min !== undefined && v < shape.min) || (shape.max !== undefined && v > shape.max))
      return t('out of range') + ' ' + rangeText(shape);
  }
  if (shape.input === 'text' && shape.maxLength && [...text].length > shape.maxLength)
    return t('too long') + ' ' + shape.maxLength + ' ' + t('characters');
  return '';
}

function rangeText(shape) {
  const unit = shape.unit ? ' ' + shape.unit : '';
  if (shape.min !== undefined && shape.max !== undefined) return shape.min + ' … ' + shape.max + unit;
  if (shape.min !== undefined) return '≥ ' + shape.min + unit;
  if (shape.max !== undefined) return '≤ ' + shape.max + unit;
  return '';
}

// An input for a value of the shape the API gives: a choice of entries, a
// number with its range, a text with its length.
function inputFor(shape, current) {
  if (shape.input === 'enum') {
    const select = el('select', { class: 'input' });
    for (const e of shape.entries) {
      const o = el('option', { value: String(e.value) }, e.text || String(e.value));
      if (shape.raw && Object.values(shape.raw)[0] === e.value) o.selected = true;
      select.append(o);
    }
    return { input: select, hint: '' };
  }
  const attrs = { class: 'input', type: 'text', value: current };
  if (shape.input === 'text' && shape.maxLength) attrs.maxlength = String(shape.maxLength * 4);
  const input = el('input', attrs);
  let hint = '';
  if (shape.input === 'number' || shape.input === 'integer') hint = t('range') + ': ' + rangeText(shape);
  if (shape.input === 'text') {
    hint = '0 / ' + shape.maxLength + ' ' + t('characters');
    input.addEventListener('input', () => {
      input.parentElement.querySelector('.hint').textContent =
        [...input.value].length + ' / ' + shape.maxLength + ' ' + t('characters');
    });
    hint = [...current].length + ' / ' + shape.maxLength + ' ' + t('characters');
  }
  if (shape.input === 'bits' || shape.input === 'date') hint = shape.expects;
  return { input, hint };
}

function rawText(shape) {
  if (!shape.raw) return '';
  const v = Object.values(shape.raw)[0];
  return v === undefined || v === null ? '' : String(v);
}

async function startEdit(row, node) {
  if (row.querySelector('.editor')) return;
  const { status, body: shape } = await api('/api/variable/' + encodeURIComponent(node.name));
  if (status !== 200) return notice(shape.error);
  const current = shape.input === 'text' ? (shape.value ?? '') : rawText(shape);
  const { input, hint } = inputFor(shape, current);
  const refusal = el('span', { class: 'refusal', 'data-refusal': node.name });
  const save = el('button', { class: 'save' }, t('save'));
  const cancel = el('button', { class: 'cancel' }, t('cancel'));
  const editor = el('div', { class: 'editor' }, input, save, cancel, el('span', { class: 'hint' }, hint), refusal);
  row.append(editor);
  input.focus();
  cancel.addEventListener('click', () => editor.remove());
  const submit = async () => {
    const text = input.value;
    const why = localRefusal(shape, text);
    if (why) {
      refusal.textContent = why + ': ' + t('nothing sent');
      return;
    }
    refusal.textContent = '';
    save.disabled = true;
    // A text goes as a quoted literal: taken verbatim between the quotes.
    const literal = shape.input === 'text' ? '"' + text + '"' : text;
    const { status: s, body } = await api('/api/edit', { name: node.name, value: literal });
    save.disabled = false;
    if (body.state === 'dialog' || body.state === 'running') {
      editor.remove();
      return runTask(body);
    }
    if (s !== 200) {
      refusal.textContent = body.error || '';
      return;
    }
    editor.remove();
    await afterEdit(body);
  };
  save.addEventListener('click', submit);
  input.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') submit(); if (ev.key === 'Escape') editor.remove(); });
}

// After a change: what the refresh relations named, and the view and the
// header read again.
async function afterEdit(task) {
  const r = task.result || {};
  const lines = [];
  if (r.status && r.status !== 200) lines.push(r.error);
  else if (r.written === false) lines.push(t('not written') + (r.refusal ? ': ' + r.refusal : ''));
  if (r.aborted) lines.push(t('aborted') + (r.abortReason ? ': ' + r.abortReason : ''));
  const refreshed = (r.refreshed || []).filter((v) => v.valid);
  if (refreshed.length)
    lines.push(t('read again') + ': ' + refreshed.map((v) => v.label + ' = ' + valueText(v)).join(', '));
  await Promise.all([openMenu(state.menu), loadHeader()]);
  notice(lines.join(' · '));
}

// ---------------------------------------------------------------------------
// Methods and the dialogs of edits and methods

async function loadMethods() {
  const { status, body } = await api('/api/methods');
  if (status !== 200) return;
  const ul = document.getElementById('methods');
  ul.replaceChildren(...body.map((m) => {
    const b = el('button', { class: 'method', 'data-method': m.name }, '▶ ' + m.label);
    b.addEventListener('click', () => startMethod(m.name));
    return el('li', {}, b);
  }));
}

async function startMethod(name) {
  const { status, body } = await api('/api/method/start', { name });
  if (status !== 200 && !body.state) return notice(body.error);
  await runTask(body);
}

const dialog = {
  box: () => document.getElementById('dialog'),
  show(title, text) {
    document.getElementById('dialog-title').textContent = title;
    document.getElementById('dialog-text').textContent = text;
    document.getElementById('dialog-input').replaceChildren();
    document.getElementById('dialog-hint').textContent = '';
    document.getElementById('dialog-refusal').textContent = '';
    document.getElementById('dialog-ok').disabled = false;
    this.box().hidden = false;
  },
  hide() { this.box().hidden = true; },
};

// Shows each dialog of a task until it ends; then how it ended.
function runTask(task) {
  return new Promise((resolve) => {
    const ok = document.getElementById('dialog-ok');
    const cancel = document.getElementById('dialog-cancel');
    let input = null;
    let shape = null;
    const step = async (current) => {
      if (current.state === 'running') {
        await new Promise((r) => setTimeout(r, 200));
        const next = await api('/api/task/' + current.id);
        return step(next.body);
      }
      if (current.state === 'done' || !current.state) return finish(current);
      const d = current.dialog;
      dialog.box().dataset.state = 'dialog';
      dialog.show(current.name, d.text);
      shape = d.prompt;
      input = null;
      cancel.hidden = false;
      ok.textContent = t('ok');
      if (shape) {
        const made = inputFor(shape, shape.input === 'text' ? (shape.value ?? '') : rawText(shape));
        input = made.input;
        document.getElementById('dialog-input').append(input);
        document.getElementById('dialog-hint').textContent = made.hint || shape.expects;
        input.focus();
      }
      if (d.refusal) document.getElementById('dialog-refusal').textContent = d.refusal;
      ok.onclick = async () => {
        let answer = 'ok';
        if (input) {
          answer = input.value;
          const why = localRefusal(shape, answer);
          if (why) {
            document.getElementById('dialog-refusal').textContent = why + ': ' + t('nothing sent');
            return;
          }
        }
        const next = await api('/api/task/' + current.id + '/answer', { answer });
        step(next.body);
      };
      cancel.onclick = async () => {
        const next = await api('/api/task/' + current.id + '/cancel', {});
        step(next.body);
      };
    };
    const finish = async (done) => {
      const r = done.result || {};
      if (done.kind === 'edit' && !r.aborted) {
        dialog.hide();
        await afterEdit(done);
        return resolve(done);
      }
      // A download's plan and its writing show their own dialog.
      if ((done.kind === 'plan' || done.kind === 'download') && !r.aborted) {
        dialog.hide();
        return resolve(done);
      }
      dialog.box().dataset.state = r.aborted ? 'aborted' : 'done';
      dialog.show(done.name || '', r.aborted ? t('aborted') : t('method ended'));
      const lines = [];
      if (r.aborted) {
        lines.push(t('reason') + ': ' + (r.abortReason || r.error || '–'));
        lines.push(t('abort methods') + ': ' + ((r.abortMethods || []).join(', ') || t('none')));
      } else if (r.error) lines.push(r.error);
      document.getElementById('dialog-hint').textContent = lines.join('\n');
      cancel.hidden = true;
      ok.textContent = t('close');
      ok.onclick = async () => {
        dialog.hide();
        await Promise.all([openMenu(state.menu), loadHeader()]);
        resolve(done);
      };
    };
    step(task);
  });
}

// ---------------------------------------------------------------------------
// The trend: server-sent events read from a fetch (so that the token can go
// along as a header).

async function listenTrend() {
  for (;;) {
    let pause = 2000;
    try {
      const res = await fetch('/api/trend', { headers: headers(false) });
      if (!res.ok) {
        // Too many streams open (503): back when the server says.
        const after = Number(res.headers.get('Retry-After'));
        if (after > 0) pause = after * 1000;
        throw new Error('status ' + res.status);
      }
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true });
        let cut;
        while ((cut = buffer.indexOf('\n\n')) >= 0) {
          onEvent(buffer.slice(0, cut));
          buffer = buffer.slice(cut + 2);
        }
      }
    } catch (e) {
      // the server went away or is full: try again shortly
    }
    await new Promise((r) => setTimeout(r, pause));
  }
}

function onEvent(block) {
  let type = 'message';
  let data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('event: ')) type = line.slice(7);
    else if (line.startsWith('data: ')) data += line.slice(6);
  }
  if (!data) return;
  const payload = JSON.parse(data);
  if (type === 'history') state.samples = payload;
  if (type === 'sample') {
    state.samples.push(payload);
    const cutoff = Date.now() - 10 * 60 * 1000;
    while (state.samples.length && state.samples[0].t < cutoff) state.samples.shift();
    liveHeader(payload);
  }
  drawTrend();
}

function liveHeader(s) {
  const h = state.header;
  if (!h) return;
  const fmt = (v, digits, unit) => (v === null || v === undefined ? '–' : Number(v).toFixed(digits) + (unit ? ' ' + unit : ''));
  if (h.primaryValue) document.getElementById('pv').textContent = fmt(s.pv, 6, state.units.pv);
  if (h.loopCurrent) document.getElementById('current').textContent = fmt(s.current, 6, state.units.current);
  if (h.percentOfRange) document.getElementById('percent').textContent = fmt(s.percent, 2, h.percentOfRange.unit);
}

function drawTrend() {
  const canvas = document.getElementById('trend');
  const ctx = canvas.getContext('2d');
  const W = canvas.width;
  const H = canvas.height;
  const pad = { l: 56, r: 56, t: 12, b: 30 };
  ctx.clearRect(0, 0, W, H);
  ctx.font = '11px sans-serif';
  ctx.strokeStyle = '#999';
  ctx.strokeRect(pad.l, pad.t, W - pad.l - pad.r, H - pad.t - pad.b);
  const samples = state.samples;
  document.getElementById('legend-pv').textContent = t('primary value') + (state.units.pv ? ' [' + state.units.pv + ']' : '');
  document.getElementById('legend-current').textContent = t('loop current') + (state.units.current ? ' [' + state.units.current + ']' : '');
  // The last minutes kept: from one minute up to ten, as the samples reach.
  const now = samples.length ? samples[samples.length - 1].t : Date.now();
  const span = Math.min(10 * 60000, Math.max(60000, samples.length ? now - samples[0].t : 0));
  const t0 = now - span;
  const x = (tm) => pad.l + (W - pad.l - pad.r) * (tm - t0) / span;
  // The time axis: a mark every minute.
  ctx.fillStyle = '#444';
  ctx.textAlign = 'center';
  const step = span <= 2 * 60000 ? 15000 : 60000;
  for (let m = Math.ceil(t0 / step) * step; m <= now; m += step) {
    const px = x(m);
    ctx.beginPath(); ctx.moveTo(px, H - pad.b); ctx.lineTo(px, H - pad.b + 4); ctx.stroke();
    const opts = { hour: '2-digit', minute: '2-digit', second: step < 60000 ? '2-digit' : undefined, hour12: false };
    ctx.fillText(new Date(m).toLocaleTimeString(state.lang === 'kt' ? 'ja' : state.lang, opts), px, H - pad.b + 16);
  }
  ctx.fillText(t('time'), W / 2, H - 2);
  const series = [
    { key: 'pv', color: '#1565c0', side: 'l' },
    { key: 'current', color: '#c62828', side: 'r' },
  ];
  for (const s of series) {
    // A value in another unit (the unit changed) is not drawn beside the newest.
    const unit = samples.length ? samples[samples.length - 1].pvUnit : null;
    const pts = samples.filter((p) => p.t >= t0 && typeof p[s.key] === 'number' && (s.key !== 'pv' || p.pvUnit === unit));
    if (!pts.length) continue;
    let lo = Math.min(...pts.map((p) => p[s.key]));
    let hi = Math.max(...pts.map((p) => p[s.key]));
    if (hi - lo < 1e-9) { lo -= 1; hi += 1; }
    const y = (v) => H - pad.b - (H - pad.t - pad.b) * (v - lo) / (hi - lo);
    ctx.strokeStyle = s.color;
    ctx.lineWidth = 2;
    ctx.beginPath();
    pts.forEach((p, i) => (i ? ctx.lineTo(x(p.t), y(p[s.key])) : ctx.moveTo(x(p.t), y(p[s.key]))));
    ctx.stroke();
    ctx.lineWidth = 1;
    ctx.fillStyle = s.color;
    ctx.textAlign = s.side === 'l' ? 'right' : 'left';
    const ax = s.side === 'l' ? pad.l - 4 : W - pad.r + 4;
    for (const v of [lo, (lo + hi) / 2, hi]) ctx.fillText(Number(v.toPrecision(5)).toString(), ax, y(v) + 4);
  }
  ctx.strokeStyle = '#999';
  canvas.dataset.samples = String(samples.length);
}

// ---------------------------------------------------------------------------

function translatePage() {
  document.documentElement.lang = state.lang === 'kt' ? 'ja-Latn' : state.lang;
  for (const e of document.querySelectorAll('[data-t]')) e.textContent = t(e.dataset.t);
}

async function setLanguage(lang) {
  state.lang = lang;
  localStorage.setItem('ddhost-lang', lang);
  translatePage();
  // A comparison or a download shown before was in the old language.
  document.getElementById('config-result').replaceChildren();
  await Promise.all([loadHeader(), loadTree(), loadMethods()]);
  await openMenu(state.menu);
}

// The device's configuration, read now, saved as a file.
async function upload() {
  const res = await fetch(withLang('/api/configuration'), { headers: headers(false) });
  if (res.status !== 200) return notice((await res.json()).error);
  const blob = await res.blob();
  const a = el('a', { href: URL.createObjectURL(blob), download: (document.getElementById('tag').textContent || 'device') + '.json' });
  document.body.append(a);
  a.click();
  a.remove();
}

// ---------------------------------------------------------------------------
// Configuration files: compared with the device, or written to it after the
// plan was shown and confirmed.

// The text of a file the user picked (nothing when none was picked).
function pickFile(id) {
  const input = document.getElementById(id);
  return new Promise((resolve) => {
    input.value = '';
    input.onchange = async () => resolve(input.files.length ? await input.files[0].text() : null);
    input.click();
  });
}

// POSTs a configuration file as it is.
async function postFile(path, text) {
  const res = await fetch(withLang(path), { method: 'POST', headers: headers(true), body: text });
  let data = null;
  try { data = await res.json(); } catch (e) { data = { error: res.statusText }; }
  return { status: res.status, body: data };
}

const sideText = (s) => (s ? s.text + (s.unit ? ' ' + s.unit : '') : '–');

function table(head, rows) {
  return el('table', { class: 'config-table' },
    el('thead', {}, el('tr', {}, ...head.map((h) => el('th', {}, h)))),
    el('tbody', {}, ...rows));
}

// The differences of a file and the device, or "no difference".
function differencesView(doc) {
  if (doc.equal) return el('p', { class: 'equal' }, t('no difference'));
  return table([t('parameter'), t('in the file'), t('on the device')], doc.differences.map((d) =>
    el('tr', { 'data-var': d.name }, el('td', {}, d.label || d.name), el('td', {}, sideText(d.a)),
      el('td', {}, sideText(d.b)))));
}

async function compareFile(text) {
  const { status, body } = await postFile('/api/configuration/compare', text);
  if (status !== 200) return notice(body.error), null;
  notice('');
  const out = document.getElementById('config-result');
  out.replaceChildren(el('h3', {}, t('compare')), ...(body.note ? [el('p', { class: 'hint' }, body.note)] : []),
    differencesView(body));
  return body;
}

async function compare() {
  const text = await pickFile('compare-file');
  if (text !== null) await compareFile(text);
}

// A step's result: "write" is what the plan will do.
const resultWord = (result) => t(result === 'write' ? 'to write' : result);

// One row per parameter of the plan or the result: what happens to it.
function stepsView(steps) {
  return table(['', t('parameter'), t('in the file'), t('reason')], steps.map((s) =>
    el('tr', { 'data-var': s.name, 'data-result': s.result },
      el('td', { class: 'result' }, resultWord(s.result)), el('td', {}, s.label || s.name),
      el('td', {}, sideText(s)), el('td', {}, s.reason || ''))));
}

function countsText(counts) {
  return Object.entries(counts).filter(([, n]) => n).map(([k, n]) => n + ' ' + resultWord(k)).join(', ') || t('none');
}

// The plan first; nothing is written until the user confirms it.
async function download() {
  const text = await pickFile('download-file');
  if (text === null) return;
  let { status, body } = await postFile('/api/configuration/plan', text);
  if (status !== 200 && !body.state) return notice(body.error);
  const planned = await runTask(body);
  const plan = planned.result || {};
  if (plan.status && plan.status !== 200) return notice(plan.error);
  notice('');
  const ok = document.getElementById('dialog-ok');
  const cancel = document.getElementById('dialog-cancel');
  dialog.box().dataset.state = 'plan';
  dialog.show(t('download plan'), countsText(plan.counts) + '. ' + t('nothing written yet'));
  document.getElementById('dialog-input').replaceChildren(stepsView(plan.parameters));
  document.getElementById('dialog-hint').textContent = plan.otherDevice || '';
  document.getElementById('dialog-refusal').textContent = plan.refusals ? t('download refused') + ': ' + plan.refusals : '';
  ok.textContent = t('write');
  ok.disabled = Boolean(plan.refusals);
  cancel.hidden = false;
  cancel.textContent = t('cancel');
  const confirmed = await new Promise((resolve) => {
    ok.onclick = () => resolve(true);
    cancel.onclick = () => resolve(false);
  });
  dialog.hide();
  if (!confirmed) return;
  ({ status, body } = await api('/api/configuration/download', { plan: String(plan.plan) }));
  if (status !== 200 && !body.state) return notice(body.error);
  const written = await runTask(body);
  const r = written.result || {};
  await Promise.all([openMenu(state.menu), loadHeader()]);
  if (r.status && r.status !== 200) return notice(r.error);
  // What the device holds now, read back and compared with the file.
  const back = await compareFile(text);
  dialog.box().dataset.state = r.stopped ? 'aborted' : 'done';
  dialog.show(t('download result'), countsText(r.counts));
  document.getElementById('dialog-input').replaceChildren(stepsView(r.parameters),
    ...(back ? [el('h4', {}, t('read back')), differencesView(back)] : []));
  document.getElementById('dialog-refusal').textContent = r.stopped || '';
  cancel.hidden = true;
  ok.textContent = t('close');
  ok.onclick = () => dialog.hide();
}

async function main() {
  const hash = new URLSearchParams(location.hash.slice(1));
  state.token = hash.get('token') || '';
  const saved = localStorage.getItem('ddhost-lang');
  const query = new URLSearchParams(location.search).get('lang');
  state.lang = query || saved || 'en';
  if (!WORDS[state.lang]) state.lang = 'en';
  const select = document.getElementById('lang');
  select.value = state.lang;
  select.addEventListener('change', () => setLanguage(select.value));
  document.getElementById('upload').addEventListener('click', upload);
  document.getElementById('compare').addEventListener('click', compare);
  document.getElementById('download').addEventListener('click', download);
  translatePage();
  await loadHeader();
  await loadTree();
  await openMenu('root_menu');
  await loadMethods();
  document.body.dataset.ready = '1';
  listenTrend();
}

main();
