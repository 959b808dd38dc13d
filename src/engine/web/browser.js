// The browser's side of the backend: its back gesture, a tab or window that loses the player, and
// the sound output. The game reaches these through Module.vxBrowser; they call the game's exports.
Module.vxBrowser = (function () {
  "use strict";
  var started = false;

  // ------------------------------------------------------------------ back
  // One entry of our own on top of the page's: the back gesture takes it away, and the game answers
  // as it answers Escape. It is put back only on the player's own touch or key, as browsers skip an
  // entry that a page adds by itself; so a back the game did not take, or two in a row, still leave.
  var guarded = false;
  function guard() {
    if (guarded || !started) return;
    // Only in the gesture's own moment (a touch's end, not its start), or the entry would be skipped.
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    guarded = true;
    history.pushState({vexalune: "game"}, "");
  }
  window.addEventListener("popstate", function (e) {
    if (e.state && e.state.vexalune === "game") { guarded = true; return; }  // forward, onto ours
    if (!guarded) return;
    guarded = false;
    if (started) Module._vx_back();
  });

  // The game quit (a confirmed back at the menu): go where the player came from, past our entry.
  var left = false;
  function leave() {
    if (left) return;
    left = true;
    // The game has ended: nothing more to hear, whichever way the page goes.
    suspend();
    if (guarded) history.go(-2);
    else history.back();
    // Opened straight into this tab, there is nowhere to go back to.
    setTimeout(function () { if (Module.vxEnded) Module.vxEnded(); }, 600);
  }

  // ------------------------------------------------------------------ attention
  var focused = document.hasFocus();
  function lost() { if (started) Module._vx_focus_lost(); }
  window.addEventListener("focus", function () { focused = true; });
  window.addEventListener("blur", function () {
    // A page that never had the focus (opened in the background) has none to lose.
    if (!focused) return;
    focused = false;
    lost();
  });
  document.addEventListener("visibilitychange", function () {
    if (document.hidden) { lost(); suspend(); } else { resume(); }
  });
  window.addEventListener("pagehide", function () { lost(); suspend(); });

  // ------------------------------------------------------------------ sound
  var AudioContextType = window.AudioContext || window.webkitAudioContext;
  var audio = {ctx: null, node: null, analyser: null, mode: "none", rate: 0, written: 0, late: 0,
               lead: 0.1, lastPump: 0, sent: 0, failed: false};

  // Runs in the audio thread: plays the blocks the page sends, silence while none is there.
  function processor() {
    class MixerOutput extends AudioWorkletProcessor {
      constructor() {
        super();
        this.queue = [];
        this.at = 0;
        this.port.onmessage = (e) => { this.queue.push(e.data); };
      }
      process(inputs, outputs) {
        var left = outputs[0][0], right = outputs[0][1] || left, n = 0;
        while (n < left.length && this.queue.length) {
          var block = this.queue[0], k = Math.min(left.length - n, block.length / 2 - this.at);
          for (var j = 0; j < k; j++) {
            left[n + j] = block[2 * (this.at + j)];
            right[n + j] = block[2 * (this.at + j) + 1];
          }
          n += k;
          this.at += k;
          if (2 * this.at >= block.length) { this.queue.shift(); this.at = 0; }
        }
        return true;
      }
    }
    registerProcessor("vexalune-mixer", MixerOutput);
  }

  function connect(node, mode) {
    audio.analyser = audio.ctx.createAnalyser();
    audio.analyser.fftSize = 2048;
    node.connect(audio.analyser);
    audio.analyser.connect(audio.ctx.destination);
    audio.node = node;
    audio.mode = mode;
    audio.written = Math.floor(audio.ctx.currentTime * audio.rate);
  }

  function scriptProcessor() {
    var node = audio.ctx.createScriptProcessor(1024, 0, 2);
    node.onaudioprocess = function (e) {
      var out = e.outputBuffer, n = out.length;
      var p = Module._vx_audio_render(n) >> 2;
      var l = out.getChannelData(0), r = out.getChannelData(1);
      for (var i = 0; i < n; i++) { l[i] = HEAPF32[p + 2 * i]; r[i] = HEAPF32[p + 2 * i + 1]; }
      audio.sent += n;
    };
    connect(node, "script");
  }

  function failed(why) {
    if (audio.failed) return;
    audio.failed = true;
    var text = "sound: the browser's audio output did not start (" + why + "); playing silently";
    Module.ccall("vx_audio_failed", null, ["string"], [text]);
  }

  function open() {
    if (audio.ctx || audio.failed || !AudioContextType) return;
    try {
      // The game's own rate, so the mixer needs no converting; a browser that refuses it picks its own.
      try { audio.ctx = new AudioContextType({sampleRate: 48000, latencyHint: "interactive"}); }
      catch (e) { audio.ctx = new AudioContextType(); }
    } catch (e) { failed(String(e.message || e)); return; }
    audio.rate = audio.ctx.sampleRate;
    Module._vx_audio_start(audio.rate);
    if (audio.ctx.audioWorklet && window.AudioWorkletNode) {
      var url = URL.createObjectURL(new Blob(["(" + processor.toString() + ")();"], {type: "text/javascript"}));
      audio.ctx.audioWorklet.addModule(url).then(function () {
        connect(new AudioWorkletNode(audio.ctx, "vexalune-mixer", {numberOfInputs: 0, outputChannelCount: [2]}), "worklet");
      }).catch(function () { scriptProcessor(); });
    } else {
      scriptProcessor();
    }
  }

  function suspend() { if (audio.ctx && audio.ctx.state === "running") audio.ctx.suspend(); }
  function resume() { if (audio.ctx && audio.ctx.state === "suspended" && !document.hidden) audio.ctx.resume(); }

  // Browsers start sound only from the player's own gesture.
  function gesture() {
    guard();
    if (!started) return;
    open();
    resume();
  }
  ["pointerdown", "pointerup", "touchend", "mousedown", "keydown"].forEach(function (type) {
    window.addEventListener(type, gesture, true);
  });

  // Once a frame, after the game ran: what the worklet will need until the next frames, mixed ahead.
  function pump() {
    var now = performance.now();
    if (audio.lastPump) {
      // Far enough ahead to cover two frames at the pace the page is getting them.
      var gap = Math.min((now - audio.lastPump) / 1000, 0.25);
      audio.lead += (Math.min(Math.max(2.5 * gap, 0.05), 0.3) - audio.lead) * 0.1;
    }
    audio.lastPump = now;
    if (audio.mode === "script") return;
    if (audio.mode !== "worklet" || audio.ctx.state !== "running") {
      // Nobody hears it now: a knock queued now must not sound when the output comes back.
      Module._vx_audio_drop();
      return;
    }
    var played = Math.floor(audio.ctx.currentTime * audio.rate);
    if (audio.written < played) { audio.written = played; audio.late++; }
    var want = Math.min(played + Math.round(audio.lead * audio.rate) - audio.written, audio.rate >> 2);
    if (want < 128) return;
    var p = Module._vx_audio_render(want) >> 2;
    var block = HEAPF32.slice(p, p + 2 * want);
    audio.node.port.postMessage(block, [block.buffer]);
    audio.written += want;
    audio.sent += want;
  }

  // For the page and its tests: what the output is doing, and the loudest sample it plays now.
  function status() {
    var peak = 0;
    if (audio.analyser) {
      var data = new Float32Array(audio.analyser.fftSize);
      audio.analyser.getFloatTimeDomainData(data);
      for (var i = 0; i < data.length; i++) peak = Math.max(peak, Math.abs(data[i]));
    }
    return {state: audio.ctx ? audio.ctx.state : "none", mode: audio.mode, rate: audio.rate, frames: audio.sent,
            late: audio.late, peak: peak};
  }

  return {
    start: function () { started = true; },
    leave: leave,
    pump: pump,
    hasAudio: function () { return !!AudioContextType; },
    audio: status
  };
})();
