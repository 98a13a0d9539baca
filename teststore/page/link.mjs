// The link page's behaviour. Everything that came from the item is set as text, never as HTML.
import { askAgain, openLink, readLink } from './link-open.mjs';

const $ = (id) => document.getElementById(id);
const href = window.location.href;

function showError(error) {
  $('error').textContent = error && error.message ? error.message : String(error);
}

function showRecord(record) {
  $('unlock').hidden = true;
  $('item').hidden = false;
  $('title').textContent = String(record.title ?? '');
  const list = $('fields');
  for (const field of Array.isArray(record.fields) ? record.fields : []) {
    const term = document.createElement('dt');
    term.textContent = String(field.label ?? '');
    const value = document.createElement('dd');
    value.textContent = String(field.value ?? '');
    list.append(term, value);
  }
  $('notes').textContent = String(record.notes ?? '');
}

try {
  const link = readLink(href);
  $('pin-row').hidden = link.pinLength === 0;
  $('pin').maxLength = link.pinLength;
  // The key stays in this page; the address bar and history keep only the link's id.
  history.replaceState(null, '', window.location.pathname);
  $('unlock').addEventListener('submit', async (event) => {
    event.preventDefault();
    $('error').textContent = '';
    try {
      showRecord(await openLink(href, $('pin').value.trim()));
    } catch (error) {
      showError(error);
      if (error.status === 410) {
        $('unlock').hidden = true;
        $('again').hidden = false;
      }
    }
  });
  $('again').addEventListener('submit', async (event) => {
    event.preventDefault();
    try {
      await askAgain(href, $('note').value);
      $('again').hidden = true;
      $('asked').hidden = false;
    } catch (error) {
      showError(error);
    }
  });
} catch (error) {
  $('unlock').hidden = true;
  showError(error);
}
