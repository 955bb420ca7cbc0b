'use strict';
// Every recorded text goes into the page through textContent, never as HTML.
// The page loads a page of each list, adds what the event stream carries
// row by row, and asks the server for older rows (or a filter's) as needed:
// it never holds or redraws the whole state.

const PAGE = 200;       // rows asked for at a time
const MOST_ROWS = 2000; // rows a table keeps; live rows push the oldest out

const view = {
  data: null,        // the last full state: faults, writable, server, operations
  lastEventId: 0,
  events: null,
  retryTimer: 0,
  lists: {},         // per list: {oldest, done, loading, total}
};

function byId(id) { return document.getElementById(id); }

const pad = (n, w) => String(n).padStart(w || 2, '0');

// One time format for every list: the clock to the millisecond, the date in the tooltip.
function timeCell(ms) {
  const cell = document.createElement('td');
  cell.className = 'time';
  if (!ms) return cell;
  const d = new Date(ms);
  cell.textContent = pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds()) +
                     '.' + pad(d.getMilliseconds(), 3);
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
function requestDetails(r) {
  const details = document.createElement('details');
  const summary = document.createElement('summary');
  summary.textContent = r.method + ' ' + r.operation;
  details.appendChild(summary);
  details.addEventListener('toggle', () => {
    if (!details.open || details.childElementCount > 1) return;
    const sent = document.createElement('pre');
    const headers = Object.entries(r.headers || {}).map(([k, v]) => k + ': ' + v).join('\n');
    sent.textContent = r.target + '\n' + headers + (r.body ? '\n\n' + r.body : '');
    const reply = document.createElement('pre');
    reply.className = 'reply';
    const got = r.delivery ? 'the client got: ' + DELIVERY_TEXT[r.delivery] + '; the answer was:\n' : '';
    reply.textContent = got + 'HTTP ' + r.httpStatus + (r.reply ? '\n' + r.reply : ' (no body)');
    details.append(sent, reply);
  });
  return details;
}

function callMedia(c) { return c.verifyCode || c.settings.mediaTxt || c.settings.mediaName || ''; }

// How each list's rows look and, for requests, which ones the filters take.
const LISTS = {
  requests: {
    table: 'requests',
    cells: r => [timeCell(r.timeMs), cell(r.operation), cell(r.account), codeCell(r),
                 cell(r.latencyMs.toFixed(1) + ' ms', 'num'), cell(r.fault), cell(requestDetails(r))],
    takes: r => {
      const operation = byId('filter-operation').value, code = byId('filter-code').value;
      return (!operation || r.operation === operation) &&
             (!code || r.code === code || (!r.delivery && String(r.httpStatus) === code));
    },
  },
  messages: {
    table: 'messages',
    cells: m => [timeCell(m.timeMs), cell(m.to), cell(m.templateId),
                 cell(m.datas === null ? '(no data)' : m.datas.join(' | ')), cell(m.smsMessageSid)],
  },
  calls: {
    table: 'calls',
    cells: c => [timeCell(c.timeMs), cell(c.operation), cell(c.to), cell(callMedia(c)),
                 cell(c.settings.respUrl), cell(c.settings.userData || c.settings.userdata),
                 cell(c.callSid)],
  },
  callbacks: {
    table: 'callbacks',
    cells: a => [timeCell(a.timeMs), cell(a.callSid), cell(a.url), cell(a.attempt, 'num'),
                 cell(a.httpStatus || ''), cell(a.outcome, a.outcome === 'delivered' ? 'good' : 'bad')],
  },
  billRecords: {
    table: 'bill-records',
    cells: b => [timeCell(b.timeMs), cell(b.appId), cell(b.date), cell(b.keywords), cell(b.downUrl)],
  },
};

function rowOf(name, entry) {
  const row = document.createElement('tr');
  row.dataset.id = entry.id;
  row.append(...LISTS[name].cells(entry));
  return row;
}

function tbodyOf(name) { return byId(LISTS[name].table).tBodies[0]; }

function showCount(name) {
  const list = view.lists[name];
  const shown = tbodyOf(name).rows.length;
  const text = shown + ' shown of ' + list.total + (list.done ? '' : ' (scroll for more)');
  byId(name + '-count').textContent = text;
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
  list.oldest = entries.length ? entries[entries.length - 1].id : list.oldest;
  list.done = entries.length < PAGE || body.rows.length >= MOST_ROWS;
  showCount(name);
}

function filterQuery() {
  const operation = byId('filter-operation').value, code = byId('filter-code').value;
  return (operation ? '&operation=' + encodeURIComponent(operation) : '') +
         (code ? '&code=' + encodeURIComponent(code) : '');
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
    const filters = name === 'requests' ? filterQuery() : '';
    const page = await getJson('/api/state?list=' + name + '&limit=' + PAGE + before + filters);
    if (generation === list.generation) addPage(name, page[name], page.totals[name], fresh);
  } catch (e) {
    showUnreachable();
  } finally {
    if (generation === list.generation) list.loading = false;
  }
}

// A live entry goes on top; the table keeps at most MOST_ROWS.
function addLive(name, entry) {
  const list = view.lists[name];
  if (!list || (LISTS[name].takes && !LISTS[name].takes(entry))) return;
  const body = tbodyOf(name);
  body.insertBefore(rowOf(name, entry), body.firstChild);
  list.total = Math.min(list.total + 1, (view.data && view.data.server.keep) || Infinity);
  if (body.rows.length > MOST_ROWS) {
    body.lastElementChild.remove();
    list.oldest = Number(body.lastElementChild.dataset.id);
    list.done = false;
  }
  showCount(name);
}

function fillSelect(select, values, keepFirst) {
  const chosen = select.value;
  while (select.options.length > keepFirst) select.remove(keepFirst);
  for (const value of values) select.add(new Option(value, value));
  if ([...select.options].some(o => o.value === chosen)) select.value = chosen;
}

function noteCode(code) {
  const select = byId('filter-code');
  if ([...select.options].some(o => o.value === code)) return;
  const codes = [...select.options].slice(1).map(o => o.value).concat([code]).sort();
  fillSelect(select, codes, 1);
}

function removeButton(index) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Remove';
  button.className = 'fault-remove';
  button.addEventListener('click', () => putFaults(view.data.faults.rules.filter((_, i) => i !== index)));
  return button;
}

function renderFaults(plan) {
  view.data.faults = plan;
  byId('fault-seed').textContent = plan.seed === null ? 'seed: random' : 'seed: ' + plan.seed;
  const rows = document.createDocumentFragment();
  plan.rules.forEach((rule, index) => {
    const row = document.createElement('tr');
    row.append(cell(rule.operation), cell(rule.kind), cell(rule.value === undefined ? '' : rule.value),
               cell(rule.share), cell(view.data.writable ? removeButton(index) : ''));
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

function renderSubAccounts(subAccounts) {
  const rows = document.createDocumentFragment();
  for (const s of [...subAccounts].sort((a, b) => a.appId.localeCompare(b.appId))) rows.appendChild(subAccountRow(s));
  byId('sub-accounts').tBodies[0].replaceChildren(rows);
}

function subAccountRow(s) {
  const row = document.createElement('tr');
  row.append(cell(s.appId), cell(s.subAccountSid), cell(s.friendlyName), cell(s.voipAccount),
             cell(s.dateCreated, 'time'));
  return row;
}

function render(data) {
  view.data = data;
  view.lastEventId = data.lastEventId;
  fillSelect(byId('filter-operation'), data.operations, 1);
  fillSelect(byId('filter-code'), data.codes, 1);
  fillSelect(byId('fault-operation'), data.operations, 1);
  for (const name of Object.keys(LISTS)) {
    view.lists[name] = {oldest: null, done: false, loading: false, total: 0, generation: 0};
  }
  renderFaults(data.faults);
  renderConnect(data);
  addPage('requests', data.requests, data.totals.requests, true);
  // The requests paint first; the other lists follow in a task of their own.
  setTimeout(() => {
    for (const name of Object.keys(LISTS)) {
      if (name !== 'requests') addPage(name, data[name], data.totals[name], true);
    }
    renderSubAccounts(data.subAccounts);
  }, 0);
}

function showUnreachable() {
  byId('live').textContent = 'simulator unreachable';
  byId('live').className = 'live';
}

// An answer came, so whatever said unreachable before is wrong now.
function showReachable() {
  const live = view.events && view.events.readyState === EventSource.OPEN;
  byId('live').textContent = live ? 'live' : 'connecting…';
  byId('live').className = live ? 'live on' : 'live';
}

// The newest page of everything, then the stream from where it stands.
async function loadAll() {
  try {
    render(await getJson('/api/state?limit=' + PAGE + filterQuery()));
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

function onEvent(kind, handle) {
  view.events.addEventListener(kind, message => {
    view.lastEventId = Number(message.lastEventId) || view.lastEventId;
    handle(JSON.parse(message.data));
  });
}

function listen() {
  if (view.events) view.events.close();
  const live = byId('live');
  view.events = new EventSource('/api/events?after=' + view.lastEventId);
  view.events.onopen = () => { live.textContent = 'live'; live.className = 'live on'; };
  onEvent('request', r => {
    noteCode(r.code);
    byId('connect').hidden = true;
    addLive('requests', r);
  });
  for (const name of ['messages', 'calls', 'callbacks', 'billRecords']) {
    const kind = {messages: 'message', calls: 'call', callbacks: 'callback', billRecords: 'billRecord'}[name];
    onEvent(kind, entry => addLive(name, entry));
  }
  onEvent('subAccount', s => byId('sub-accounts').tBodies[0].prepend(subAccountRow(s)));
  onEvent('faults', plan => renderFaults(plan));
  // Events were lost while this page was away: start again from the newest.
  onEvent('gap', () => { view.events.close(); loadAll(); });
  view.events.onerror = () => {
    live.textContent = 'reconnecting…';
    live.className = 'live';
    // The browser retries a dropped stream itself, but not one refused (503).
    if (view.events.readyState === EventSource.CLOSED) retryLater();
  };
}

async function putFaults(rules) {
  const status = byId('fault-status');
  const plan = {seed: view.data.faults.seed, rules};
  try {
    const reply = await fetch('/api/faults', {
      method: 'PUT',
      headers: {'Content-Type': 'application/json', 'X-Console-Token': byId('console-token').value},
      body: JSON.stringify(plan),
    });
    const answer = await reply.json();
    status.textContent = reply.ok ? 'fault plan applied: ' + answer.rules.length + ' rule(s)'
                                  : 'refused: ' + answer.error;
    status.className = reply.ok ? 'good' : 'bad';
    if (reply.ok) renderFaults(answer);
  } catch (e) {
    status.textContent = 'could not reach the console';
    status.className = 'bad';
  }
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
async function refuseConnections() {
  const status = byId('fault-status');
  try {
    const reply = await fetch('/api/refuse', {
      method: 'POST',
      headers: {'Content-Type': 'application/json', 'X-Console-Token': byId('console-token').value},
      body: JSON.stringify({seconds: Number(byId('refuse-seconds').value)}),
    });
    const answer = await reply.json();
    status.textContent = reply.ok ? 'refusing connections for ' + answer.refusingSeconds + ' s'
                                  : 'refused: ' + answer.error;
    status.className = reply.ok ? 'good' : 'bad';
  } catch (e) {
    status.textContent = 'could not reach the console';
    status.className = 'bad';
  }
}

function start() {
  const refilter = () => loadMore('requests', true);
  byId('filter-operation').addEventListener('change', refilter);
  byId('filter-code').addEventListener('change', refilter);
  byId('fault-kind').addEventListener('change', showKindHint);
  const addRule = () => putFaults(view.data.faults.rules.concat([ruleFromForm()]));
  byId('fault-add').addEventListener('click', addRule);
  // Enter in a field adds the rule; the page never leaves.
  byId('fault-editor').addEventListener('submit', event => { event.preventDefault(); addRule(); });
  byId('fault-clear').addEventListener('click', () => putFaults([]));
  byId('refuse-start').addEventListener('click', refuseConnections);
  showKindHint();
  loadAll().then(() => { for (const name of Object.keys(LISTS)) onScrollNear(name); });
}

document.addEventListener('DOMContentLoaded', start);
