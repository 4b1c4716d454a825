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

  function watch() {
    if (!$('play-badge') || !$('audio-toggle') || !$('audio-stop')) return; // a document without the player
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
  }

  // The host's press of a transport button: the page's own click handler
  // runs, with its busy guard and its failure texts.
  window.pressTransport = (button) => $(buttons[button])?.click();

  document.addEventListener('DOMContentLoaded', watch);
})();
