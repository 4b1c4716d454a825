// tovmere: independent, local-only sound machine.
(() => {
  'use strict';
})();
