// Opening a one-time link as its recipient, in a browser (the store's link page) or in Node
// (scripts/open-link.mjs): one piece of code for both. The link's key comes from the fragment,
// which a browser never sends; the server sees only the proof derived from key and PIN.
const encoder = new TextEncoder();

function bytesOfBinary(binary) {
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function fromBase64(text) {
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 !== 0) throw new Error('The link is damaged.');
  return bytesOfBinary(atob(text));
}

export function toBase64(bytes) {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

export function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error('The link is damaged.');
  const standard = text.replace(/-/g, '+').replace(/_/g, '/');
  return fromBase64(standard + '='.repeat((4 - (standard.length % 4)) % 4));
}

// What a link holds: where its server's operations live, the link's id, its key and the PIN's length.
export function readLink(href) {
  const url = new URL(href);
  const match = url.pathname.match(/^(.*\/)v\/([0-9a-f-]{36})$/);
  if (!match) throw new Error('That is not a one-time link.');
  const fragment = new URLSearchParams(url.hash.slice(1));
  const key = fromBase64url(fragment.get('k') || '');
  if (key.length !== 32) throw new Error('The link is damaged.');
  const pinLength = Number(fragment.get('p') || '0');
  if (!Number.isInteger(pinLength) || pinLength < 0 || pinLength > 12) throw new Error('The link is damaged.');
  return { api: url.origin + match[1] + 'api/vault/', id: match[2], key, pinLength };
}

// HKDF-SHA256 over the link key, salted with the PIN: the lock for the record and the proof.
export async function deriveKeys(linkKey, pin) {
  const material = await crypto.subtle.importKey('raw', linkKey, 'HKDF', false, ['deriveBits']);
  const salt = encoder.encode(pin);
  const derive = async (info) =>
    new Uint8Array(await crypto.subtle.deriveBits({ name: 'HKDF', hash: 'SHA-256', salt, info: encoder.encode(info) }, material, 256));
  const lockBytes = await derive('QV1 link');
  const proofBytes = await derive('QV1 link proof');
  const lock = await crypto.subtle.importKey('raw', lockBytes, 'AES-GCM', false, ['decrypt']);
  lockBytes.fill(0);
  const proof = toBase64(proofBytes);
  proofBytes.fill(0);
  return { lock, proof };
}

// Posts one operation; a refusal throws with the server's own text and its status.
export async function post(url, body) {
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) {
    const error = new Error(typeof answer.error === 'string' ? answer.error : `The server answered ${response.status}.`);
    error.status = response.status;
    throw error;
  }
  return answer;
}

// The item's record, opened. Throws when the PIN is wrong, the link was used or it ran out.
export async function openLink(href, pin) {
  const link = readLink(href);
  if (pin.length !== link.pinLength) throw new Error(`The PIN has ${link.pinLength} digits.`);
  const { lock, proof } = await deriveKeys(link.key, pin);
  link.key.fill(0);
  const answer = await post(link.api + 'open', { id: link.id, proof });
  const sealed = fromBase64(String(answer.sealed || ''));
  if (sealed.length < 28) throw new Error('The item is damaged.');
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: sealed.slice(0, 12), additionalData: encoder.encode('QV1 link:' + link.id) },
    lock,
    sealed.slice(12),
  );
  return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plain));
}

export async function askAgain(href, note) {
  const link = readLink(href);
  await post(link.api + 'again', { id: link.id, note });
}
