// Synthesized ambience and stereo tones; no recordings or remote assets.
(function (root) {
  'use strict';
})(typeof window !== 'undefined' ? window : globalThis);
