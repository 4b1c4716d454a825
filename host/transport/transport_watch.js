// The host's eyes and hands on the page's transport, for the desktop's media
// controls. A host script: it runs in its own world from the start of every
// document, sharing only the document with the page's scripts.
(() => {
  const buttons = { toggle: 'audio-toggle', stop: 'audio-stop' };
  const $ = (id) => document.getElementById(id);
  let stopPressed = false;

  // One report per batch of changes, in the form the host reads
  // (playback_state.h).
  function report() {
    window.external.invoke(
      [
        `badge=${$('play-badge').textContent}`,
        `mix=${$('mix-name').textContent}`,
        `busy=${$('audio-stop').disabled ? 1 : 0}`,
        `failed=${$('audio-state').textContent.startsWith('Audio unavailable: ') ? 1 : 0}`,
        `stop=${stopPressed ? 1 : 0}`,
        `toggle=${$('audio-toggle').textContent}`,
      ].join('\n'),
    );
    stopPressed = false;
  }

  // The Volume knob, for the desktop's volume: its value, reported when it
  // changes (the readout beside it is written on every change, whether by
  // key, drag or preset).
  let volumeShown = null;
  function reportVolume() {
    const value = $('volume').value;
    if (value === volumeShown) return;
    volumeShown = value;
    window.external.invoke(`volume=${value}`);
  }

  // Every control's value, for the host to give back to a page that the web
  // engine had to start afresh; reported when one changes (by the user, a
  // preset, or the host), each distinct set once.
  const controlIds = ['program', 'background', 'duration', 'volume', 'tone', 'balance', 'ambience', 'binaural', 'beat'];
  const readoutIds = ['mix-name', 'volume-value', 'tone-value', 'balance-value', 'ambience-value', 'binaural-value', 'beat-value'];
  let controlsShown = null;
  function reportControls() {
    const text = ['controls', ...controlIds.map((id) => `${id}=${$(id).value}`)].join('\n');
    if (text === controlsShown) return;
    controlsShown = text;
    window.external.invoke(text);
  }
  // Once for a batch of changes, such as a preset's or the host's own.
  let controlsQueued = false;
  function queueControls() {
    if (controlsQueued) return;
    controlsQueued = true;
    queueMicrotask(() => {
      controlsQueued = false;
      reportControls();
    });
  }

  function watchControls() {
    if (!controlIds.every((id) => $(id)) || !readoutIds.every((id) => $(id))) return;
    // Before the first transport report: the host takes a restarted page's
    // first report of its transport as the moment to give its controls back.
    reportControls();
    // A readout changes with every change of a knob or slider, by key, drag
    // or preset, and the mix name with the Program; a select's own change
    // (Background, Session length) is heard after the page's handler.
    const observer = new MutationObserver(queueControls);
    for (const id of readoutIds) observer.observe($(id), { childList: true, characterData: true, subtree: true });
    document.addEventListener('change', queueControls);
  }

  function watch() {
    if (!$('play-badge') || !$('audio-toggle') || !$('audio-stop')) return; // a document without the player
    watchControls();
    // A disabled button gets no click, so each one heard here starts a Stop.
    document.addEventListener(
      'click',
      (event) => {
        if (event.target === $('audio-stop')) stopPressed = true;
      },
      true,
    );
    // Only texts that change with the transport or the mix: never the meter
    // or the countdown, which change several times a second.
    const observer = new MutationObserver(report);
    for (const id of ['play-badge', 'mix-name', 'audio-state', 'audio-toggle'])
      observer.observe($(id), { childList: true, characterData: true, subtree: true });
    observer.observe($('audio-stop'), { attributes: true, attributeFilter: ['disabled'] });
    report();
    if (!$('volume') || !$('volume-value')) return;
    new MutationObserver(reportVolume).observe($('volume-value'), {
      childList: true,
      characterData: true,
      subtree: true,
    });
    reportVolume();
  }

  // The host's press of a transport button: the page's own click handler
  // runs, with its busy guard and its failure texts.
  window.pressTransport = (button) => $(buttons[button])?.click();

  // The host's press of a quick-preset button, by its data-preset: the
  // page's own click handler applies the preset, as for the user's click.
  window.choosePreset = (key) => {
    for (const button of document.querySelectorAll('[data-preset]'))
      if (button.dataset.preset === key) return button.click();
  };

  // A control set as a user's keyboard sets it: its new value, then its
  // input and change events, which the page's own handlers take from there.
  // Nothing when it holds the value already, or cannot hold it.
  function setControl(id, value) {
    const input = $(id);
    const text = String(value);
    if (!input || input.value === text) return;
    input.value = text;
    if (input.value !== text) return; // not a value the control has
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }

  // The host's turn of the Volume knob, as a user turns it with the keys.
  window.turnVolume = (value) => setControl('volume', value);

  // The host's return of a session to a page that started afresh: each
  // control that differs, the Program first, since a preset sets the others;
  // then, for a session that played, the press of Play.
  window.restoreSession = (values, play) => {
    for (const id of controlIds) setControl(id, values[id]);
    if (play) $(buttons.toggle)?.click();
  };

  document.addEventListener('DOMContentLoaded', watch);
})();
