'use strict';
// Every recorded text goes into the page through textContent, never as HTML.
// The page loads a page of each list, adds what the event stream carries in
// one batch per frame, and asks the server for older rows (or a filter's or
// a search's) as needed: it never holds or redraws the whole state.

const PAGE = 200;         // rows asked for at a time
const MOST_ROWS = 2000;   // rows a table keeps; live rows push the oldest out
const MOST_QUEUED = 20000; // live entries held while paused; beyond, the page reloads on resume
const RECOUNT_MS = 1000;
const ROWS_A_FRAME = 250;  // live rows drawn in one frame; the rest wait for the next  // a filtered count is asked of the server again at most this often

const view = {
  data: null,        // the last full state: faults, writable, server, operations
  lastEventId: 0,
  events: null,
  retryTimer: 0,
  lists: {},         // per list: {oldest, newest, done, loading, total, generation, recount}
  queue: [],         // live entries not yet drawn: {name, entry, eventId}
  frame: 0,
  paused: false,
  overflowed: false,
};

// What the page measures of itself, for the browser test and the bench.
// worstArrivalMs: the stream's own lag, from a request to its event reaching the page.
// frames and slowFrames: how many frames were drawn, and how many took over 100 ms.
const stats = {
  longestFrameMs: 0, worstLagMs: 0, worstArrivalMs: 0, applied: 0, last: 0, frames: 0, slowFrames: 0,
  reset() {
    this.longestFrameMs = 0; this.worstLagMs = 0; this.worstArrivalMs = 0; this.applied = 0; this.last = 0;
    this.frames = 0; this.slowFrames = 0;
  },
};
window.consoleStats = stats;

function byId(id) { return document.getElementById(id); }

const pad = (n, w) => String(n).padStart(w || 2, '0');

function clockText(d) {
  return pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds()) + '.' +
         pad(d.getMilliseconds(), 3);
}

// One time format for every list: the clock to the millisecond, the date in the tooltip.
function timeCell(ms) {
  const cell = document.createElement('td');
  cell.className = 'time';
  if (!ms) return cell;
  const d = new Date(ms);
  cell.textContent = clockText(d);
  cell.title = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' +
               cell.textContent;
  return cell;
}

function cell(content, className) {
  const td = document.createElement('td');
  if (content instanceof Node) td.appendChild(content);
  else td.textContent = content == null ? '' : String(content);
  if (className) td.className = className;
  return td;
}

// The entry's permalink: its detail view, which a person can share.
function linkCell(name, entry) {
  if (entry.id === undefined) return cell('');
  const a = document.createElement('a');
  a.href = '#item/' + name + '/' + entry.id;
  a.textContent = 'open';
  return cell(a, 'link');
}

function failed(r) {
  return Boolean(r.delivery) || r.httpStatus !== 200 || (r.statusCode && r.statusCode !== '000000');
}

const DELIVERY_TEXT = {
  reset: 'connection reset before any reply byte',
  cut: 'reply cut short, then the connection closed',
};

function codeCell(r) {
  const td = cell(r.code, failed(r) ? 'bad' : 'good');
  const said = DELIVERY_TEXT[r.delivery] || (failed(r) ? r.statusMsg : '');
  if (said) {
    const text = document.createElement('span');
    text.className = 'code-text';
    text.textContent = said;
    td.appendChild(text);
  }
  return td;
}

// The request and the reply, drawn when first opened: most rows never are.
// One listener for the whole table (toggle does not bubble, so it listens
// as the event goes down); the row holds its entry.
function requestDetails(r) {
  const details = document.createElement('details');
  const summary = document.createElement('summary');
  summary.textContent = r.method + ' ' + r.operation;
  details.appendChild(summary);
  return details;
}

function drawOpenedRequest(event) {
  const details = event.target;
  if (!(details instanceof HTMLDetailsElement) || !details.open || details.childElementCount > 1) return;
  const r = details.closest('tr').entry;
  {
    const sent = document.createElement('pre');
    const headers = Object.entries(r.headers || {}).map(([k, v]) => k + ': ' + v).join('\n');
    sent.textContent = r.target + '\n' + headers + (r.body ? '\n\n' + r.body : '');
    const reply = document.createElement('pre');
    reply.className = 'reply';
    const got = r.delivery ? 'the client got: ' + DELIVERY_TEXT[r.delivery] + '; the answer was:\n' : '';
    reply.textContent = got + 'HTTP ' + r.httpStatus + (r.reply ? '\n' + r.reply : ' (no body)');
    details.append(sent, reply);
  }
}

function callMedia(c) { return c.verifyCode || c.settings.mediaTxt || c.settings.mediaName || ''; }

// Whether any text the entry shows holds the search, as the server looks.
function shows(value, needle) {
  if (typeof value === 'string') return value.toLowerCase().includes(needle);
  if (value && typeof value === 'object') return Object.values(value).some(v => shows(v, needle));
  return false;
}

function searchText() { return byId('search').value.trim(); }

// How each list's rows look, its filters as the server takes them, and the
// same filters for the live entries.
const LISTS = {
  requests: {
    table: 'requests', kind: 'request',
    cells: r => [timeCell(r.timeMs), cell(r.operation), cell(r.account), codeCell(r),
                 cell(r.latencyMs.toFixed(1) + ' ms', 'num'), cell(r.fault), cell(requestDetails(r))],
    filters: () => ({operation: byId('filter-operation').value, code: byId('filter-code').value}),
    takes: (r, f) => (!f.operation || r.operation === f.operation) &&
                     (!f.code || r.code === f.code || (!r.delivery && String(r.httpStatus) === f.code)),
  },
  messages: {
    table: 'messages', kind: 'message',
    cells: m => [timeCell(m.timeMs), cell(m.to), cell(m.templateId),
                 cell(m.datas === null ? '(no data)' : m.datas.join(' | ')), cell(m.smsMessageSid)],
    filters: () => ({templateId: byId('filter-template').value.trim()}),
    takes: (m, f) => !f.templateId || m.templateId === f.templateId,
  },
  calls: {
    table: 'calls', kind: 'call',
    cells: c => [timeCell(c.timeMs), cell(c.operation), cell(c.to), cell(callMedia(c)),
                 cell(c.settings.respUrl), cell(c.settings.userData || c.settings.userdata),
                 cell(c.callSid)],
    filters: () => ({operation: byId('filter-call').value}),
    takes: (c, f) => !f.operation || c.operation === f.operation,
  },
  callbacks: {
    table: 'callbacks', kind: 'callback',
    cells: a => [timeCell(a.timeMs), cell(a.callSid), cell(a.url), cell(a.attempt, 'num'),
                 cell(a.httpStatus || ''), cell(a.outcome, a.outcome === 'delivered' ? 'good' : 'bad')],
  },
  billRecords: {
    table: 'bill-records', kind: 'billRecord',
    cells: b => [timeCell(b.timeMs), cell(b.appId), cell(b.date), cell(b.keywords), cell(b.downUrl)],
  },
  subAccounts: {
    table: 'sub-accounts', kind: 'subAccount',
    cells: s => [cell(s.appId), cell(s.subAccountSid), cell(s.friendlyName), cell(s.voipAccount),
                 cell(s.dateCreated, 'time')],
  },
};

function filtersOf(name) { return LISTS[name].filters ? LISTS[name].filters() : {}; }

function filtered(name) {
  return searchText() !== '' || Object.values(filtersOf(name)).some(v => v);
}

function takesLive(name, entry) {
  const f = filtersOf(name), q = searchText().toLowerCase();
  return (!LISTS[name].takes || LISTS[name].takes(entry, f)) && (!q || shows(entry, q));
}

function queryOf(name) {
  const params = Object.entries(filtersOf(name)).filter(([, v]) => v);
  if (searchText()) params.push(['q', searchText()]);
  return params.map(([k, v]) => '&' + k + '=' + encodeURIComponent(v)).join('');
}

function rowOf(name, entry) {
  const row = document.createElement('tr');
  row.entry = entry;
  if (entry.id !== undefined) row.dataset.id = entry.id;
  row.append(...LISTS[name].cells(entry), linkCell(name, entry));
  return row;
}

function tbodyOf(name) { return byId(LISTS[name].table).tBodies[0]; }

function showCount(name) {
  const list = view.lists[name];
  const shown = tbodyOf(name).rows.length;
  const text = shown + ' shown of ' + list.total + (list.done ? '' : ' (scroll for more)');
  const count = byId(name + '-count');
  if (count) count.textContent = text;
  const more = document.querySelector('.more[data-list="' + name + '"]');
  let end = shown ? 'end of the kept entries' : 'none';
  if (shown >= MOST_ROWS) end = 'the page holds ' + MOST_ROWS + ' rows: filter to find older ones';
  if (more) more.textContent = list.done ? end : 'loading more as you scroll…';
}

// Rows of a page, appended below what is shown (or in place of it).
function addPage(name, entries, total, replace) {
  const list = view.lists[name];
  const rows = document.createDocumentFragment();
  for (const entry of entries) rows.appendChild(rowOf(name, entry));
  const body = tbodyOf(name);
  if (replace) body.replaceChildren(rows); else body.appendChild(rows);
  list.total = total;
  if (entries.length) {
    list.oldest = entries[entries.length - 1].id;
    if (replace || list.newest === null) list.newest = entries[0].id;
  }
  list.done = entries.length < PAGE || body.rows.length >= MOST_ROWS;
  showCount(name);
}

async function getJson(path) {
  const reply = await fetch(path, {cache: 'no-store'});
  if (!reply.ok) throw new Error('HTTP ' + reply.status);
  const doc = await reply.json();
  showReachable();
  return doc;
}

// The next page of one list (from the newest again when `fresh`).
// A fresh load (a filter changed) wins over one still under way.
async function loadMore(name, fresh) {
  const list = view.lists[name];
  if (!list || (!fresh && (list.loading || list.done))) return;
  const generation = fresh ? ++list.generation : list.generation;
  list.loading = true;
  try {
    const before = fresh || list.oldest === null ? '' : '&before=' + list.oldest;
    const page = await getJson('/api/state?list=' + name + '&limit=' + PAGE + before + queryOf(name));
    if (generation !== list.generation) return;
    if (fresh) list.newest = null;
    addPage(name, page[name], page.totals[name], fresh);
  } catch (e) {
    showUnreachable();
  } finally {
    if (generation === list.generation) list.loading = false;
  }
}

// A filtered count cannot follow the server's kept window by itself: rows
// leaving it are not announced. It is asked again, with what came since added.
function recount(name) {
  const list = view.lists[name];
  if (list.recount) return;
  list.recount = {since: []};
  setTimeout(async () => {
    const pending = list.recount;
    try {
      const generation = list.generation;
      const page = await getJson('/api/state?list=' + name + '&limit=1' + queryOf(name));
      if (generation === list.generation) {
        const later = pending.since.filter(id => id > page.lastEventId).length;
        list.total = page.totals[name] + later;
        showCount(name);
      }
    } catch (e) {
      showUnreachable();
    } finally {
      list.recount = null;
    }
  }, RECOUNT_MS);
}

// Draws the live entries of one list, newest on top, in the server's order.
// `passed` came too, older than a table holds: counted, never drawn.
function drawLive(name, batch, passed) {
  const list = view.lists[name];
  if (!list) return;
  const taken = ({entry}) => (entry.id === undefined || list.newest === null || entry.id > list.newest) &&
                             takesLive(name, entry);
  const counted = passed.filter(taken);
  const fresh = batch.filter(taken);
  if (!fresh.length && !counted.length) return;
  const keep = (view.data && view.data.server.keep) || Infinity;
  const added = fresh.length + counted.length;
  list.total = name === 'subAccounts' ? list.total + added : Math.min(list.total + added, keep);
  if (filtered(name)) {
    recount(name);
    list.recount.since.push(...counted.concat(fresh).map(f => f.eventId));
  }
  if (!fresh.length) return showCount(name);
  fresh.sort((a, b) => (b.entry.id || 0) - (a.entry.id || 0));
  const rows = document.createDocumentFragment();
  for (const {entry} of fresh) rows.appendChild(rowOf(name, entry));
  const body = tbodyOf(name);
  body.insertBefore(rows, body.firstChild);
  const top = fresh[0].entry.id;
  if (top !== undefined) list.newest = top;
  if (body.rows.length > MOST_ROWS) {
    // One removal of the whole tail: row by row would recount the rows each time.
    const tail = document.createRange();
    tail.setStartBefore(body.rows[MOST_ROWS]);
    tail.setEndAfter(body.lastElementChild);
    tail.deleteContents();
    list.oldest = Number(body.lastElementChild.dataset.id);
    list.done = false;
  }
  showCount(name);
  if (name === 'requests') {
    const newest = fresh[0].entry;
    stats.worstLagMs = Math.max(stats.worstLagMs, Date.now() - newest.timeMs);
    stats.last = newest.id;
  }
  stats.applied += fresh.length;
}

// Everything the stream brought since the last frame, drawn at once.
function drawQueued() {
  view.frame = 0;
  if (view.paused) return;
  const started = performance.now();
  const batches = {};
  for (const item of view.queue) (batches[item.name] = batches[item.name] || []).push(item);
  view.queue = [];
  // A frame's work stays bounded: what a table would push out at once is
  // never drawn, and the oldest of the rest go first, the others next frame.
  for (const [name, waiting] of Object.entries(batches)) {
    const batch = waiting.slice(-MOST_ROWS);
    drawLive(name, batch.slice(0, ROWS_A_FRAME), waiting.slice(0, waiting.length - batch.length));
    view.queue.push(...batch.slice(ROWS_A_FRAME));
  }
  if (view.queue.length && !view.frame) view.frame = requestAnimationFrame(drawQueued);
  stats.longestDrawMs = Math.max(stats.longestDrawMs || 0, performance.now() - started);
}

function queueLive(name, entry, eventId) {
  if (view.paused && view.queue.length >= MOST_QUEUED) {
    view.overflowed = true;
    view.queue = [];
  }
  if (view.overflowed) return;
  view.queue.push({name, entry, eventId});
  if (!view.frame && !view.paused) view.frame = requestAnimationFrame(drawQueued);
}

function togglePause() {
  view.paused = !view.paused;
  const button = byId('pause');
  button.textContent = view.paused ? 'Resume' : 'Pause';
  showReachable();
  if (view.paused) return;
  if (view.overflowed) {
    view.overflowed = false;
    loadAll();
  } else {
    drawQueued();
  }
}

// The longest gap between two frames: how long the page was unresponsive.
function watchFrames() {
  let previous = performance.now();
  const tick = now => {
    stats.longestFrameMs = Math.max(stats.longestFrameMs, now - previous);
    stats.frames += 1;
    if (now - previous > 100) stats.slowFrames += 1;
    previous = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

function fillSelect(select, values, keepFirst) {
  const chosen = select.value;
  while (select.options.length > keepFirst) select.remove(keepFirst);
  for (const value of values) select.add(new Option(value, value));
  if ([...select.options].some(o => o.value === chosen)) select.value = chosen;
}

const codesNoted = new Set();

function noteCode(code) {
  if (codesNoted.has(code)) return;
  codesNoted.add(code);
  const select = byId('filter-code');
  if ([...select.options].some(o => o.value === code)) return;
  const codes = [...select.options].slice(1).map(o => o.value).concat([code]).sort();
  fillSelect(select, codes, 1);
}

function ruleButton(text, className, rules) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.className = className;
  button.addEventListener('click', () => putFaults(rules()));
  return button;
}

// Remove, and move up or down: the first matching rule decides, so the order matters.
function ruleButtons(index) {
  const rules = () => view.data.faults.rules;
  const moved = by => () => {
    const list = rules().slice();
    const [rule] = list.splice(index, 1);
    list.splice(index + by, 0, rule);
    return list;
  };
  const buttons = document.createDocumentFragment();
  if (index > 0) buttons.appendChild(ruleButton('Up', 'fault-move fault-up', moved(-1)));
  if (index + 1 < rules().length) buttons.appendChild(ruleButton('Down', 'fault-move fault-down', moved(1)));
  buttons.appendChild(ruleButton('Remove', 'fault-remove', () => rules().filter((_, i) => i !== index)));
  return buttons;
}

function renderFaults(plan) {
  view.data.faults = plan;
  byId('fault-seed').textContent = plan.seed === null ? 'seed: random' : 'seed: ' + plan.seed;
  const rows = document.createDocumentFragment();
  plan.rules.forEach((rule, index) => {
    const row = document.createElement('tr');
    const actions = document.createElement('span');
    if (view.data.writable) actions.appendChild(ruleButtons(index));
    row.append(cell(rule.operation), cell(rule.kind), cell(rule.value === undefined ? '' : rule.value),
               cell(rule.share), cell(actions));
    rows.appendChild(row);
  });
  byId('faults').tBodies[0].replaceChildren(rows);
  byId('fault-editor').hidden = !view.data.writable;
  byId('fault-readonly').hidden = view.data.writable;
}

function renderConnect(data) {
  const server = data.server;
  byId('connect').hidden = data.codes.length > 0;  // any request kept, whatever the filter
  byId('connect-init').textContent = '"' + server.address + '", ' + server.port;
  byId('connect-ca').textContent = server.caFile ? '"' + server.caFile + '"' : '(plain HTTP: none needed)';
  byId('connect-account').textContent = server.accounts.join(', ');
  byId('connect-app').textContent = server.appIds.join(', ');
}

function render(data) {
  view.data = data;
  view.lastEventId = data.lastEventId;
  view.queue = [];
  fillSelect(byId('filter-operation'), data.operations, 1);
  fillSelect(byId('filter-code'), data.codes, 1);
  codesNoted.clear();
  fillSelect(byId('fault-operation'), data.operations, 1);
  for (const name of Object.keys(LISTS)) {
    view.lists[name] = {oldest: null, newest: null, done: false, loading: false, total: 0,
                        generation: 0, recount: null};
  }
  renderFaults(data.faults);
  renderConnect(data);
  addPage('requests', data.requests, data.totals.requests, true);
  // The requests paint first; the other lists follow in a task of their own.
  setTimeout(() => {
    for (const name of Object.keys(LISTS)) {
      if (name !== 'requests') addPage(name, data[name], data.totals[name], true);
    }
  }, 0);
}

function showUnreachable() {
  byId('live').textContent = 'simulator unreachable';
  byId('live').className = 'live';
}

// An answer came, so whatever said unreachable before is wrong now.
function showReachable() {
  const live = view.events && view.events.readyState === EventSource.OPEN;
  if (byId('live').dataset.refused && !live) return;
  byId('live').textContent = view.paused ? 'paused' : live ? 'live' : 'connecting…';
  byId('live').className = live && !view.paused ? 'live on' : 'live';
}

// Every list from its newest again (a search or a clear changes them all).
function reloadLists() {
  for (const name of Object.keys(LISTS)) loadMore(name, true);
}

// The newest page of everything, then the stream from where it stands.
async function loadAll() {
  try {
    const filters = queryOf('requests');
    render(await getJson('/api/state?limit=' + PAGE + filters));
    if (searchText()) reloadLists();
    listen();
  } catch (e) {
    showUnreachable();
    retryLater();
  }
}

// With the state loaded, only the stream is opened again: it replays what
// came meanwhile (or says "gap"). Without it, everything is loaded again.
function retryLater() {
  if (view.retryTimer) return;
  view.retryTimer = setTimeout(() => {
    view.retryTimer = 0;
    if (view.data) listen(); else loadAll();
  }, 3000);
}

// What each kind of event does; they come in batches, one message a moment.
const handlers = {};

function onEvent(kind, handle) { handlers[kind] = handle; }

function dispatchBatch(message) {
  for (const event of JSON.parse(message.data)) {
    view.lastEventId = event.id;
    const handle = handlers[event.kind];
    if (handle) handle(event.data, event.id);
    if (event.kind === 'gap') return;
  }
}

// A stream the console refused says nothing the browser lets the page read;
// the state says how many are open.
async function explainClosedStream() {
  const live = byId('live');
  try {
    const full = await getJson('/api/state?limit=1');
    if (full.streams && full.streams.open >= full.streams.most) {
      live.textContent = 'live feed refused: all ' + full.streams.most +
                         ' event streams of the console are taken; trying again';
      live.dataset.refused = 'yes';
      live.className = 'live';
    }
  } catch (e) {
    showUnreachable();
  }
}

function listen() {
  if (view.events) view.events.close();
  const live = byId('live');
  view.events = new EventSource('/api/events?batch=1&after=' + view.lastEventId);
  view.events.addEventListener('batch', dispatchBatch);
  view.events.onopen = () => { delete live.dataset.refused; showReachable(); };
  const connect = byId('connect');
  onEvent('request', (r, id) => {
    noteCode(r.code);
    stats.worstArrivalMs = Math.max(stats.worstArrivalMs, Date.now() - r.timeMs);
    if (!connect.hidden) connect.hidden = true;
    queueLive('requests', r, id);
  });
  for (const name of ['messages', 'calls', 'callbacks', 'billRecords', 'subAccounts']) {
    onEvent(LISTS[name].kind, (entry, id) => queueLive(name, entry, id));
  }
  onEvent('faults', plan => renderFaults(plan));
  onEvent('cleared', cleared => {
    byId('fault-status').textContent = 'records cleared at ' + clockText(new Date(cleared.timeMs));
    byId('fault-status').className = 'good';
    view.queue = [];
    reloadLists();
  });
  // Events were lost while this page was away: start again from the newest.
  onEvent('gap', () => { view.events.close(); loadAll(); });
  view.events.onerror = () => {
    live.textContent = 'reconnecting…';
    live.className = 'live';
    // The browser retries a dropped stream itself, but not one refused (503).
    if (view.events.readyState === EventSource.CLOSED) {
      explainClosedStream();
      retryLater();
    }
  };
}

async function change(path, method, body, done) {
  const status = byId('fault-status');
  try {
    const reply = await fetch(path, {
      method,
      headers: {'Content-Type': 'application/json', 'X-Console-Token': byId('console-token').value},
      body,
    });
    const answer = await reply.json();
    status.textContent = reply.ok ? done(answer) : 'refused: ' + answer.error;
    status.className = reply.ok ? 'good' : 'bad';
    return reply.ok ? answer : null;
  } catch (e) {
    status.textContent = 'could not reach the console';
    status.className = 'bad';
    return null;
  }
}

async function putFaults(rules) {
  const plan = {seed: view.data.faults.seed, rules};
  const answer = await change('/api/faults', 'PUT', JSON.stringify(plan),
                              a => 'fault plan applied: ' + a.rules.length + ' rule(s)');
  if (answer) renderFaults(answer);
}

function clearRecords() {
  change('/api/records', 'DELETE', undefined, a => 'records cleared at ' + clockText(new Date(a.timeMs)));
}

const KIND_HINTS = {
  code: ['160038', 'the statusCode the reply carries, with 模拟故障 as statusMsg; the operation does not run (required)'],
  status: ['503', 'an HTTP status other than 200, answered with no XML; the operation does not run'],
  delay: ['2000', 'milliseconds before the normal answer; the operation runs'],
  reset: ['', 'no value: the operation runs, then the connection is reset before any reply byte'],
  cut: ['-1', 'body bytes sent before the connection closes (-1: half); the operation runs'],
  chunked: ['16', 'bytes per chunk of a normal answer sent chunked'],
  drip: ['5', 'milliseconds between the bytes of a normal answer'],
  '429': ['1', 'seconds in Retry-After of an HTTP 429 with no XML; the operation does not run'],
  '503-retry': ['1', 'seconds in Retry-After of an HTTP 503 with no XML; the operation does not run'],
};

function showKindHint() {
  const [example, text] = KIND_HINTS[byId('fault-kind').value];
  byId('fault-value').placeholder = example;
  byId('fault-value').disabled = example === '';
  byId('fault-hint').textContent = 'value: ' + text + '. share: 0..1 of the matching requests.';
}

function ruleFromForm() {
  const rule = {operation: byId('fault-operation').value, kind: byId('fault-kind').value,
                share: Number(byId('fault-share').value || '1')};
  const value = byId('fault-value').value.trim();
  if (value !== '' && rule.kind !== 'reset') rule.value = rule.kind === 'code' ? value : Number(value);
  return rule;
}

function onScrollNear(name) {
  const more = document.querySelector('.more[data-list="' + name + '"]');
  const seen = new IntersectionObserver(entries => {
    if (entries.some(e => e.isIntersecting)) loadMore(name, false);
  }, {root: more.parentElement, rootMargin: '400px'});
  seen.observe(more);
}

// The simulator stops accepting for a while: a client meets a refused connect.
function refuseConnections() {
  const body = JSON.stringify({seconds: Number(byId('refuse-seconds').value)});
  change('/api/refuse', 'POST', body, a => 'refusing connections for ' + a.refusingSeconds + ' s');
}

// The request a message or call came in: the one whose reply carries its id.
async function linkToRequest(name, entry) {
  const link = byId('detail-request');
  const sid = name === 'messages' ? entry.smsMessageSid : name === 'calls' ? entry.callSid : '';
  link.hidden = true;
  if (!sid) return;
  const found = await getJson('/api/state?list=requests&limit=1&q=' + encodeURIComponent(sid));
  if (!found.requests.length) return;
  link.href = '#item/requests/' + found.requests[0].id;
  link.hidden = false;
}

function offerDownload(name, entry) {
  const link = byId('detail-download');
  if (link.href) URL.revokeObjectURL(link.href);
  const blob = new Blob([JSON.stringify(entry, null, 2) + '\n'], {type: 'application/json'});
  link.href = URL.createObjectURL(blob);
  link.download = name + '-' + entry.id + '.json';
}

// "#item/LIST/ID": that entry on its own, as JSON, to share, download and follow.
async function showDetail() {
  const match = /^#item\/(\w+)\/(\d+)$/.exec(location.hash);
  const detail = byId('detail');
  if (!match || !LISTS[match[1]]) {
    detail.hidden = true;
    return;
  }
  const [, name, id] = match;
  try {
    const found = await getJson('/api/state?list=' + name + '&limit=1&id=' + id);
    const entry = found[name][0];
    byId('detail-title').textContent = entry ? name + ' ' + id : name + ' ' + id + ': no longer kept';
    byId('detail-body').textContent = entry ? JSON.stringify(entry, null, 2) : '';
    byId('detail-download').hidden = !entry;
    detail.hidden = false;
    if (!entry) return;
    offerDownload(name, entry);
    await linkToRequest(name, entry);
  } catch (e) {
    showUnreachable();
  }
}

function whenSettled(action) {
  let timer = 0;
  return () => { clearTimeout(timer); timer = setTimeout(action, 250); };
}

function start() {
  tbodyOf('requests').addEventListener('toggle', drawOpenedRequest, true);
  byId('filter-operation').addEventListener('change', () => loadMore('requests', true));
  byId('filter-code').addEventListener('change', () => loadMore('requests', true));
  byId('filter-template').addEventListener('input', whenSettled(() => loadMore('messages', true)));
  byId('filter-call').addEventListener('change', () => loadMore('calls', true));
  byId('search').addEventListener('input', whenSettled(reloadLists));
  byId('pause').addEventListener('click', togglePause);
  byId('fault-kind').addEventListener('change', showKindHint);
  const addRule = () => putFaults(view.data.faults.rules.concat([ruleFromForm()]));
  byId('fault-add').addEventListener('click', addRule);
  // Enter in a field adds the rule; the page never leaves.
  byId('fault-editor').addEventListener('submit', event => { event.preventDefault(); addRule(); });
  byId('fault-clear').addEventListener('click', () => putFaults([]));
  byId('refuse-start').addEventListener('click', refuseConnections);
  byId('records-clear').addEventListener('click', clearRecords);
  window.addEventListener('hashchange', showDetail);
  showKindHint();
  watchFrames();
  loadAll().then(() => {
    for (const name of Object.keys(LISTS)) onScrollNear(name);
    showDetail();
  });
}

document.addEventListener('DOMContentLoaded', start);
