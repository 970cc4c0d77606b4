// SPDX-License-Identifier: MIT
// The input's samples, mixed to mono, posted to the page in small bursts as they
// arrive (about 5 ms at 48 kHz), for the card's live input.
class VulyCapture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.burst = new Float32Array(256);
    this.filled = 0;
  }
  process(inputs) {
    const channels = inputs[0];
    if (!channels || channels.length === 0) return true;
    const frames = channels[0].length;
    for (let i = 0; i < frames; ++i) {
      let sum = 0;
      for (const c of channels) sum += c[i];
      this.burst[this.filled++] = sum / channels.length;
      if (this.filled === this.burst.length) {
        this.port.postMessage(this.burst.slice(0));
        this.filled = 0;
      }
    }
    return true;
  }
}
registerProcessor('vuly-capture', VulyCapture);
