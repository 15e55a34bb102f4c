// The page's side of the game (emcc --pre-js: it runs inside the module, beside FS). The game
// calls these through EM_ASM; the page and its tests read Module.zelvoraState().

// Mounts the data folder on IndexedDB and, once no other tab plays (zelvoraTakeOver), loads what
// it kept (and the quick copy of a tab closed at once), then starts the game.
Module.zelvoraMount = function (dir, storeFile) {
  FS.mkdir(dir);
  FS.mount(IDBFS, {}, dir);
  zelvoraStoreFile = storeFile;
  zelvoraTakeOver(function () {
    FS.syncfs(true, function (err) {
      if (zelvoraTab !== 'playing') return; // a newer tab took over while this one read
      if (err) console.error('zelvora: the progress kept in this browser could not be read: ' + err);
      zelvoraRestoreRescue();
      Module.zelvoraStarted = Module._zelvora_start() === 0;
    });
  });
};

// --- One tab plays at a time ---
// Every tab holds the whole data folder in memory and copies all of it to IndexedDB, so two tabs
// playing at once would write over each other's progress. The newest tab takes over: it asks the
// others to hand over, and each one writes what it has, copies it to IndexedDB, stops and says so
// (index.html's #elsewhere, whose button takes the game back); the new tab reads IndexedDB after
// that. The tab that plays holds the lock "zelvora-game" (where the browser has locks: https and
// this machine's own address); a tab that never answers (frozen, hung) loses it after
// zelvoraHandOverMs, and stops without writing when it wakes. Without locks the tabs agree over
// the channel alone: a tab that plays answers at once that it is handing over.
var zelvoraTab = 'waiting'; // then 'playing'; 'stopping' while it hands over; 'stopped' after
var zelvoraChannel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('zelvora-tabs') : null;
var zelvoraHandOverMs = 5000; // how long a new tab waits for the lock
var zelvoraAnswerMs = 300;     // without locks, how long it waits for an answer
var zelvoraReleaseLock = null; // ends this tab's hold on the lock
var zelvoraStopWaiting = null; // gives up this tab's wait for the lock

function zelvoraTakeOver(play) {
  var go = function () {
    if (zelvoraTab !== 'waiting') return;
    zelvoraTab = 'playing';
    play();
  };
  if (zelvoraChannel) {
    zelvoraChannel.onmessage = function (e) {
      // A request older than the sender's patience (this tab was frozen, say) comes too late:
      // that tab plays already, and what this one would write would go over its progress.
      if (e.data && e.data.kind === 'take-over') zelvoraHandOver(Date.now() - e.data.at < e.data.patience);
    };
  }
  var hold = function () {
    go();
    return new Promise(function (resolve) { zelvoraReleaseLock = resolve; });
  };
  // Another tab took the lock from this one: it has read IndexedDB already, so nothing more is written.
  var lost = function (err) {
    if (err && err.name === 'AbortError' && zelvoraTab !== 'waiting') zelvoraHandOver(false);
  };
  if (navigator.locks && typeof AbortController === 'function') {
    var waiting = new AbortController();
    zelvoraStopWaiting = function () { waiting.abort(); };
    navigator.locks.request('zelvora-game', { signal: waiting.signal }, hold).catch(lost);
    if (zelvoraChannel) zelvoraChannel.postMessage({ kind: 'take-over', at: Date.now(), patience: zelvoraHandOverMs });
    setTimeout(function () {
      if (zelvoraTab !== 'waiting') return;
      console.warn('zelvora: the other tab did not hand over in time; this one takes over');
      waiting.abort();
      navigator.locks.request('zelvora-game', { steal: true }, hold).catch(lost);
    }, zelvoraHandOverMs);
    return;
  }
  if (!zelvoraChannel) return go();
  // No locks: a tab that plays answers 'handing-over' at once and 'handed-over' when it is done.
  var answered = false;
  var listen = zelvoraChannel.onmessage;
  zelvoraChannel.onmessage = function (e) {
    if (e.data === 'handing-over') answered = true;
    else if (e.data === 'handed-over') go();
    else listen(e);
  };
  zelvoraChannel.postMessage({ kind: 'take-over', at: Date.now(), patience: zelvoraAnswerMs });
  setTimeout(function () { if (!answered) go(); }, zelvoraAnswerMs);
  setTimeout(go, zelvoraHandOverMs);
}

// Another tab takes over: what this one has goes to IndexedDB first (`keep`), then it stops.
function zelvoraHandOver(keep) {
  if (zelvoraTab === 'stopping' || zelvoraTab === 'stopped') return;
  var wasPlaying = zelvoraTab === 'playing';
  zelvoraTab = 'stopping';
  if (zelvoraStopWaiting) zelvoraStopWaiting();
  if (zelvoraChannel && wasPlaying && keep) zelvoraChannel.postMessage('handing-over');
  var audio = Module.SDL2 && Module.SDL2.audioContext;
  if (audio && audio.state === 'running') audio.suspend().catch(function () { /* it stays silent anyway */ });
  Module.zelvoraWakeLock(false);
  Module.zelvoraEntryHide();
  var notice = document.getElementById('elsewhere');
  if (notice) notice.hidden = false;
  var done = function () {
    zelvoraTab = 'stopped';
    if (zelvoraReleaseLock) zelvoraReleaseLock();
    if (zelvoraChannel && wasPlaying && keep) zelvoraChannel.postMessage('handed-over');
  };
  if (Module.zelvoraStarted) Module._zelvora_stop(); // the store and the run so far are written
  if (!Module.zelvoraStarted || !keep) return done();
  if (zelvoraCopyTimer) {
    clearTimeout(zelvoraCopyTimer);
    zelvoraCopyTimer = 0;
  }
  zelvoraRescue();
  zelvoraPersistDone = done;
  Module.zelvoraPersist();
}

// Copies the data folder to IndexedDB; a call while a copy runs makes one more copy after it,
// so the last write always reaches it. `zelvoraCopies` counts the copies begun.
var zelvoraPersistRunning = false, zelvoraPersistAgain = false;
var zelvoraPersistDone = null; // called once the copies running and asked for are all done
Module.zelvoraPersisted = true;
Module.zelvoraCopies = 0;
Module.zelvoraPersist = function () {
  if (zelvoraTab === 'stopped') return; // another tab plays: IndexedDB is its own now
  Module.zelvoraPersisted = false;
  if (zelvoraPersistRunning) { zelvoraPersistAgain = true; return; }
  zelvoraPersistRunning = true;
  ++Module.zelvoraCopies;
  FS.syncfs(false, function (err) {
    zelvoraPersistRunning = false;
    if (err) console.error('zelvora: progress could not be kept in this browser: ' + err);
    if (zelvoraPersistAgain) {
      zelvoraPersistAgain = false;
      Module.zelvoraPersist();
    } else {
      Module.zelvoraPersisted = !err;
      if (!err) zelvoraForgetRescue();
      var done = zelvoraPersistDone;
      zelvoraPersistDone = null;
      if (done) done();
    }
  });
};

// The store is written in the frame a few times a second at most (services/prefs.h); IndexedDB
// takes a copy of it two seconds after a write, so a store that changes all the time is copied
// every two seconds, and at once (`zelvoraKeepNow`) when the page is hidden or closed, and after a
// purchase or a grant.
var zelvoraCopyTimer = 0;
var zelvoraCopyDelayMs = 2000;
Module.zelvoraStoreWritten = function () {
  if (zelvoraTab !== 'playing') return; // a tab handing over makes its last copy itself
  Module.zelvoraPersisted = false;
  if (!zelvoraCopyTimer) {
    zelvoraCopyTimer = setTimeout(function () {
      zelvoraCopyTimer = 0;
      Module.zelvoraPersist();
    }, zelvoraCopyDelayMs);
  }
};
Module.zelvoraKeepNow = function () {
  if (!Module.zelvoraStarted || zelvoraTab !== 'playing') return;
  Module._zelvora_flush_store(); // what waits for the store's pace is written now
  if (zelvoraCopyTimer) {
    clearTimeout(zelvoraCopyTimer);
    zelvoraCopyTimer = 0;
  }
  zelvoraRescue();
  Module.zelvoraPersist();
};

// A tab closed at once may end before IndexedDB has taken its copy: the store goes into the page's
// local storage too, which the browser keeps at once, and comes back as the store's newest copy
// in waiting (".tmp") at the next start, where the store takes it if it is the newest one.
var zelvoraRescueKey = 'zelvora-store';
var zelvoraStoreFile = null; // the store's file on the page's file system, set by zelvoraMount
function zelvoraRescue() {
  try {
    if (zelvoraStoreFile && FS.analyzePath(zelvoraStoreFile).exists)
      localStorage.setItem(zelvoraRescueKey, FS.readFile(zelvoraStoreFile, { encoding: 'utf8' }));
  } catch (e) {
    console.warn('zelvora: no quick copy of the progress in this browser: ' + e);
  }
}
function zelvoraForgetRescue() {
  try { localStorage.removeItem(zelvoraRescueKey); } catch (e) { /* none kept */ }
}
function zelvoraRestoreRescue() {
  try {
    var kept = localStorage.getItem(zelvoraRescueKey);
    if (kept && kept.length < (1 << 20) && !FS.analyzePath(zelvoraStoreFile + '.tmp').exists)
      FS.writeFile(zelvoraStoreFile + '.tmp', kept);
  } catch (e) {
    console.warn('zelvora: the quick copy of the progress could not be read: ' + e);
  }
}

// Hands a file of the page's file system to the browser as a download named `name`.
Module.zelvoraDownload = function (path, name) {
  var url = URL.createObjectURL(new Blob([FS.readFile(path)], { type: 'image/png' }));
  var a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
};

// Says something to the player over the game.
Module.zelvoraNotice = function (text) {
  var box = document.getElementById('notice');
  if (!box) return;
  box.textContent = text;
  box.hidden = false;
};

// The game's state: the headless runner's summary line, and whether IndexedDB holds every write.
Module.zelvoraState = function () {
  if (!Module.zelvoraStarted) return {};
  var s = JSON.parse(UTF8ToString(Module._zelvora_state()));
  s.persisted = Module.zelvoraPersisted && !zelvoraPersistRunning;
  s.copies = Module.zelvoraCopies; // IndexedDB copies begun since the page started
  return s;
};

// The session's recording so far, in base64, as a SUBMIT sends it.
Module.zelvoraRecording = function () {
  return Module.zelvoraStarted ? UTF8ToString(Module._zelvora_recording()) : "";
};

// Where the active widget `name` is on the page (CSS pixels, top left), or null.
Module.zelvoraWidget = function (name) {
  if (!Module.zelvoraStarted) return null;
  var text = allocateUTF8(name);
  var answer = JSON.parse(UTF8ToString(Module._zelvora_widget(text)));
  _free(text);
  return answer;
};

// --- The page's text boxes over the game's text fields (page_text_entry.h) ---
// One form of input elements over the fields of the window being typed in: the phone's keyboard,
// its suggestions, an input method and a password manager work on them as on any page. What they
// tell the game goes through Module._zelvora_entry_event(kind, generation, box, text), kind 0: the
// text now, 1: Enter (or Go), 2: the box took the focus, 3: the typing ended.
var zelvoraEntry = null;

function zelvoraEntryTell(kind, index, text) {
  if (!zelvoraEntry || !Module.zelvoraStarted) return;
  var t = allocateUTF8(text || '');
  Module._zelvora_entry_event(kind, zelvoraEntry.generation, index, t);
  _free(t);
}

function zelvoraEntryPlace(input, box) {
  var canvas = Module.canvas.getBoundingClientRect(); // the boxes are placed on the canvas
  input.style.left = (canvas.left + box.x) + 'px';
  input.style.top = (canvas.top + box.y) + 'px';
  input.style.width = box.width + 'px';
  input.style.height = box.height + 'px';
  // 16 px at least: a phone zooms into a box with smaller text.
  input.style.fontSize = Math.max(16, Math.round(box.height * 0.45)) + 'px';
}

Module.zelvoraEntryShow = function (description) {
  var d = JSON.parse(description);
  var shape = d.boxes.map(function (b) { return b.name + '/' + b.type + '/' + b.autocomplete; }).join(',');
  if (!zelvoraEntry || zelvoraEntry.shape !== shape) {
    Module.zelvoraEntryHide();
    var form = document.createElement('form');
    form.className = 'zelvora-entry';
    form.setAttribute('autocomplete', 'on');
    form.noValidate = true;
    var entry = { form: form, inputs: [], shape: shape, generation: d.generation, closing: false };
    var stop = function (e) { e.stopPropagation(); }; // the game's own key handling is for the canvas
    d.boxes.forEach(function (box, i) {
      var input = document.createElement('input');
      input.type = box.type;
      input.name = box.name;
      input.id = 'zelvora-' + box.name;
      input.setAttribute('autocomplete', box.autocomplete);
      input.setAttribute('inputmode', box.inputmode);
      input.setAttribute('enterkeyhint', box.go ? 'go' : 'done');
      input.setAttribute('autocapitalize', box.autocomplete === 'nickname' ? 'words' : 'none');
      input.spellcheck = false;
      input.placeholder = box.placeholder;
      input.maxLength = box.limit;
      input.value = box.text;
      input.addEventListener('input', function () { zelvoraEntryTell(0, i, input.value); });
      input.addEventListener('focus', function () { zelvoraEntryTell(2, i); });
      input.addEventListener('keydown', function (e) {
        e.stopPropagation();
        if (e.isComposing) return;
        if (e.key === 'Enter') {
          e.preventDefault();
          zelvoraEntryTell(0, i, input.value);
          zelvoraEntryTell(1, i);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          zelvoraEntryTell(3, i);
        }
      });
      input.addEventListener('keyup', stop);
      input.addEventListener('keypress', stop);
      form.appendChild(input);
      entry.inputs.push(input);
    });
    // A keyboard's Go submits the form: Enter in the box that has the focus.
    var submit = document.createElement('button');
    submit.type = 'submit';
    submit.hidden = true;
    submit.tabIndex = -1;
    form.appendChild(submit);
    form.addEventListener('submit', function (e) {
      e.preventDefault();
      var i = Math.max(0, entry.inputs.indexOf(document.activeElement));
      zelvoraEntryTell(0, i, entry.inputs[i].value);
      zelvoraEntryTell(1, i);
    });
    // The focus left the form (a phone's Done, another app): the typing ends.
    form.addEventListener('focusout', function (e) {
      if (entry.closing || (e.relatedTarget && form.contains(e.relatedTarget))) return;
      zelvoraEntryTell(3, Math.max(0, entry.inputs.indexOf(e.target)));
    });
    document.body.appendChild(form);
    zelvoraEntry = entry;
  }
  zelvoraEntry.generation = d.generation;
  d.boxes.forEach(function (box, i) { zelvoraEntryPlace(zelvoraEntry.inputs[i], box); });
  var want = zelvoraEntry.inputs[d.focused];
  if (want && document.activeElement !== want) want.focus({ preventScroll: true });
};

Module.zelvoraEntryHide = function () {
  if (!zelvoraEntry) return;
  zelvoraEntry.closing = true;
  zelvoraEntry.form.remove();
  zelvoraEntry = null;
};

// A tap that ends on a text field opens its box now, in the player's gesture: a phone shows its
// keyboard only for a focus given there.
Module.zelvoraTapEnded = function (e) {
  if (!Module.zelvoraStarted || e.touches.length || e.changedTouches.length !== 1) return;
  var touch = e.changedTouches[0], r = Module.canvas.getBoundingClientRect();
  var d = UTF8ToString(Module._zelvora_entry_at(touch.clientX - r.left, touch.clientY - r.top));
  if (d !== 'null') Module.zelvoraEntryShow(d);
};

// --- What the phone offers ---
// Keys to bind: not on a touch screen without a keyboard, until a key is pressed outside a text box.
var zelvoraKeysSeen = false;
window.addEventListener('keydown', function () { zelvoraKeysSeen = true; });
Module.zelvoraHasKeys = function () {
  var touchOnly = matchMedia('(pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches;
  return zelvoraKeysSeen || !touchOnly;
};
Module.zelvoraCanVibrate = function () {
  return typeof navigator.vibrate === 'function' && matchMedia('(pointer: coarse)').matches;
};
Module.zelvoraVibrate = function (ms) {
  if (Module.zelvoraCanVibrate()) navigator.vibrate(ms);
};

// --- The phone's comforts ---
// The player's first gestures: the sound starts (a browser lets it only after a touch's end, a
// click or a key, not a touch's start) and a phone goes full screen.
var zelvoraFullScreenAsked = false;
Module.zelvoraGesture = function (e) {
  if (zelvoraTab !== 'playing') return;
  var audio = Module.SDL2 && Module.SDL2.audioContext;
  if (audio && audio.state === 'suspended') audio.resume().catch(function () { /* the next gesture tries again */ });
  if (e.type !== 'touchend' || zelvoraFullScreenAsked || !matchMedia('(pointer: coarse)').matches) return;
  zelvoraFullScreenAsked = true;
  var root = document.body; // the canvas and the text boxes over it
  if (!document.fullscreenElement && root.requestFullscreen)
    root.requestFullscreen({ navigationUI: 'hide' }).catch(function (err) {
      console.warn('zelvora: no full screen here: ' + err);
    });
};

// The screen stays on while a level runs (the game says when, zelvoraWakeLock(true/false)); the
// browser lets go of the lock when the page hides, and it is taken again when the page comes back.
var zelvoraWakeLockWanted = false, zelvoraWakeLockSentinel = null;
Module.zelvoraWakeLockHeld = false;
function zelvoraTakeWakeLock() {
  if (!zelvoraWakeLockWanted || zelvoraWakeLockSentinel || !navigator.wakeLock || document.hidden) return;
  zelvoraWakeLockSentinel = 'asking';
  navigator.wakeLock.request('screen').then(function (sentinel) {
    if (!zelvoraWakeLockWanted) {
      sentinel.release();
      zelvoraWakeLockSentinel = null;
      return;
    }
    zelvoraWakeLockSentinel = sentinel;
    Module.zelvoraWakeLockHeld = true;
    sentinel.addEventListener('release', function () {
      if (zelvoraWakeLockSentinel === sentinel) zelvoraWakeLockSentinel = null;
      Module.zelvoraWakeLockHeld = false;
    });
  }).catch(function (err) {
    zelvoraWakeLockSentinel = null;
    console.warn('zelvora: the screen may dim: ' + err);
  });
}
Module.zelvoraWakeLock = function (want) {
  zelvoraWakeLockWanted = want;
  if (want) {
    zelvoraTakeWakeLock();
  } else if (zelvoraWakeLockSentinel && zelvoraWakeLockSentinel !== 'asking') {
    zelvoraWakeLockSentinel.release();
    zelvoraWakeLockSentinel = null;
    Module.zelvoraWakeLockHeld = false;
  }
};
document.addEventListener('visibilitychange', zelvoraTakeWakeLock);

// A phone may take the canvas's WebGL context away (its GPU reset, memory short while the page was
// in the background), and the game cannot draw again on the context the browser gives back. The
// game stops at once (not played blind), its files go to IndexedDB, and the page starts again
// when the context is back, with the player's progress (the run in progress kept with the others).
Module.canvas.addEventListener('webglcontextlost', function (e) {
  e.preventDefault(); // the browser gives the context back only to a page that asks for it
  console.warn('zelvora: the canvas lost its WebGL context; the page starts again when it is back');
  if (zelvoraTab !== 'playing' || !Module.zelvoraStarted) return;
  Module._zelvora_stop();
  zelvoraRescue();
  Module.zelvoraPersist();
  Module.zelvoraNotice('The screen was lost: Zelvora starts again as soon as it is back.');
});
Module.canvas.addEventListener('webglcontextrestored', function () {
  if (zelvoraTab === 'playing') location.reload();
});

// A phone held sideways: the page shows its notice (index.html) and the game pauses under it.
Module.zelvoraSideways = function () {
  return matchMedia('(orientation: landscape) and (pointer: coarse)').matches;
};

