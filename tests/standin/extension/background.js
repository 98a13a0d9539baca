// Asks the native host for the logins of example.org once the browser starts, and hands whatever
// comes back (the answer, or the browser's own error) to the test's listener named in report.js.
importScripts('report.js');

function report(body) {
  fetch(reportTo, {method: 'POST', body: JSON.stringify(body)});
}

chrome.runtime.sendNativeMessage('com.quenor.rariv', {command: 'peek', args: ['example.org'], id: 7}, (reply) => {
  if (chrome.runtime.lastError)
    report({browserError: chrome.runtime.lastError.message});
  else
    report(reply);
});
