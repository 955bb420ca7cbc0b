'use strict';
// Every recorded text goes into the page through textContent, never as HTML.

const view = { data: null, refreshTimer: 0, pollTimer: 0 };

function byId(id) { return document.getElementById(id); }

function timeText(ms) {
  if (!ms) return '';
  const d = new Date(ms);
  const pad = (n, w) => String(n).padStart(w || 2, '0');
  return pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds()) + '.' +
         pad(d.getMilliseconds(), 3);
}

function addCell(row, content, className) {
  const cell = document.createElement('td');
  if (content instanceof Node) cell.appendChild(content); else cell.textContent = content == null ? '' : String(content);
  if (className) cell.className = className;
  row.appendChild(cell);
  return cell;
}

// columns: [{get: entry => text or Node, cls: entry => class name}]
function fillTable(id, entries, columns) {
  const body = byId(id).tBodies[0];
  const rows = document.createDocumentFragment();
  for (const entry of entries || []) {
    const row = document.createElement('tr');
    for (const column of columns) addCell(row, column.get(entry), column.cls ? column.cls(entry) : '');
    rows.appendChild(row);
  }
  body.replaceChildren(rows);
}

function requestCode(r) { return r.statusCode || String(r.httpStatus); }
function failed(r) { return r.httpStatus !== 200 || (r.statusCode && r.statusCode !== '000000'); }

function requestDetails(r) {
  const details = document.createElement('details');
  const summary = document.createElement('summary');
  summary.textContent = r.method + ' ' + r.operation;
  const pre = document.createElement('pre');
  const headers = Object.entries(r.headers || {}).map(([k, v]) => k + ': ' + v).join('\n');
  pre.textContent = r.target + '\n' + headers + (r.body ? '\n\n' + r.body : '');
  details.append(summary, pre);
  return details;
}

function fillSelect(select, values, keepFirst) {
  const chosen = select.value;
  while (select.options.length > keepFirst) select.remove(keepFirst);
  for (const value of values) select.add(new Option(value, value));
  if ([...select.options].some(o => o.value === chosen)) select.value = chosen;
}

function renderRequests(requests) {
  const operation = byId('filter-operation').value, code = byId('filter-code').value;
  const shown = requests.filter(r => (!operation || r.operation === operation) &&
                                     (!code || requestCode(r) === code));
  byId('request-count').textContent = shown.length + ' of ' + requests.length;
  fillTable('requests', shown, [
    {get: r => timeText(r.timeMs)},
    {get: r => r.operation},
    {get: r => r.account},
    {get: r => requestCode(r), cls: r => failed(r) ? 'bad' : 'good'},
    {get: r => r.latencyMs.toFixed(1) + ' ms', cls: () => 'num'},
    {get: r => r.fault},
    {get: r => requestDetails(r)},
  ]);
}

function renderFilters(data) {
  const operations = new Set(data.operations || []);
  const codes = new Set();
  for (const r of data.requests) { operations.add(r.operation); codes.add(requestCode(r)); }
  fillSelect(byId('filter-operation'), [...operations].sort(), 1);
  fillSelect(byId('filter-code'), [...codes].sort(), 1);
  fillSelect(byId('fault-operation'), data.operations || [], 1);
}

function removeButton(index) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Remove';
  button.className = 'fault-remove';
  button.addEventListener('click', () => {
    const rules = view.data.faults.rules.filter((_, i) => i !== index);
    putFaults(rules);
  });
  return button;
}

function renderFaults(data) {
  const plan = data.faults;
  byId('fault-seed').textContent = plan.seed === null ? 'seed: random' : 'seed: ' + plan.seed;
  const rules = plan.rules.map((rule, index) => Object.assign({index}, rule));
  fillTable('faults', rules, [
    {get: f => f.operation}, {get: f => f.kind}, {get: f => f.value === undefined ? '' : f.value},
    {get: f => f.share}, {get: f => data.writable ? removeButton(f.index) : ''},
  ]);
  byId('fault-editor').hidden = !data.writable;
  byId('fault-readonly').hidden = data.writable;
}

function render(data) {
  view.data = data;
  renderFilters(data);
  renderRequests(data.requests);
  fillTable('messages', data.messages, [
    {get: m => m.dateCreated}, {get: m => m.to}, {get: m => m.templateId},
    {get: m => m.datas === null ? '(no data)' : m.datas.join(' | ')}, {get: m => m.smsMessageSid},
  ]);
  fillTable('calls', data.calls, [
    {get: c => c.dateCreated}, {get: c => c.operation}, {get: c => c.to},
    {get: c => c.verifyCode || c.settings.mediaTxt || c.settings.mediaName || ''},
    {get: c => c.settings.respUrl}, {get: c => c.settings.userData || c.settings.userdata},
    {get: c => c.callSid},
  ]);
  fillTable('callbacks', data.callbacks, [
    {get: a => timeText(a.timeMs)}, {get: a => a.callSid}, {get: a => a.url},
    {get: a => a.attempt, cls: () => 'num'}, {get: a => a.httpStatus || ''},
    {get: a => a.outcome, cls: a => a.outcome === 'delivered' ? 'good' : 'bad'},
  ]);
  fillTable('sub-accounts', [...data.subAccounts].sort((a, b) => a.appId.localeCompare(b.appId)), [
    {get: s => s.appId}, {get: s => s.subAccountSid}, {get: s => s.friendlyName},
    {get: s => s.voipAccount}, {get: s => s.dateCreated},
  ]);
  fillTable('bill-records', data.billRecords, [
    {get: b => timeText(b.timeMs)}, {get: b => b.appId}, {get: b => b.date},
    {get: b => b.keywords}, {get: b => b.downUrl},
  ]);
  renderFaults(data);
}

async function refresh() {
  view.refreshTimer = 0;
  try {
    const reply = await fetch('/api/state', {cache: 'no-store'});
    if (reply.ok) render(await reply.json());
  } catch (e) {
    byId('live').textContent = 'simulator unreachable';
  }
}

function scheduleRefresh() {
  if (!view.refreshTimer) view.refreshTimer = setTimeout(refresh, 100);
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
  } catch (e) {
    status.textContent = 'could not reach the console';
  }
  scheduleRefresh();
}

function ruleFromForm() {
  const rule = {operation: byId('fault-operation').value, kind: byId('fault-kind').value,
                share: Number(byId('fault-share').value || '1')};
  const value = byId('fault-value').value.trim();
  if (value !== '') rule.value = rule.kind === 'code' ? value : Number(value);
  return rule;
}

function listen() {
  const live = byId('live');
  const events = new EventSource('/api/events');
  events.onopen = () => {
    live.textContent = 'live';
    live.className = 'live on';
    clearInterval(view.pollTimer);
    view.pollTimer = 0;
    scheduleRefresh();
  };
  for (const kind of ['request', 'callback', 'faults']) events.addEventListener(kind, scheduleRefresh);
  events.onerror = () => {
    live.textContent = 'reconnecting… (polling)';
    live.className = 'live';
    if (!view.pollTimer) view.pollTimer = setInterval(refresh, 3000);
  };
}

function start() {
  byId('filter-operation').addEventListener('change', () => view.data && renderRequests(view.data.requests));
  byId('filter-code').addEventListener('change', () => view.data && renderRequests(view.data.requests));
  byId('fault-add').addEventListener('click', () => putFaults(view.data.faults.rules.concat([ruleFromForm()])));
  byId('fault-clear').addEventListener('click', () => putFaults([]));
  refresh();
  listen();
}

document.addEventListener('DOMContentLoaded', start);
