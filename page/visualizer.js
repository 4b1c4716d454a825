// Decorative only; never encodes data or measures brain activity.
(() => {
  'use strict';
})();
