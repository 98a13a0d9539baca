// Asks the native host for the logins of example.org once the browser starts, and hands whatever
// comes back (the answer, or the browser's own error) to the test's listener named in report.js.
function report(body) {
  fetch(reportTo, {method: 'POST', body: JSON.stringify(body)});
}

browser.runtime.sendNativeMessage('com.quenor.rariv', {command: 'peek', args: ['example.org'], id: 7}).then(
  (reply) => report(reply), (error) => report({browserError: String(error)}));
