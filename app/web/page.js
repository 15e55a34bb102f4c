// The page's side of the game (emcc --pre-js: it runs inside the module, beside FS). The game
// calls these through EM_ASM; the page and its tests read Module.zelvoraState().

// Mounts the data folder on IndexedDB, loads what it kept, then starts the game.
Module.zelvoraMount = function (dir) {
  FS.mkdir(dir);
  FS.mount(IDBFS, {}, dir);
  FS.syncfs(true, function (err) {
    if (err) console.error('zelvora: the progress kept in this browser could not be read: ' + err);
    Module.zelvoraStarted = Module._zelvora_start() === 0;
  });
};

// Copies the data folder to IndexedDB; a call while a copy runs makes one more copy after it,
// so the last write always reaches it.
var zelvoraPersistRunning = false, zelvoraPersistAgain = false;
Module.zelvoraPersisted = true;
Module.zelvoraPersist = function () {
  Module.zelvoraPersisted = false;
  if (zelvoraPersistRunning) { zelvoraPersistAgain = true; return; }
  zelvoraPersistRunning = true;
  FS.syncfs(false, function (err) {
    zelvoraPersistRunning = false;
    if (err) console.error('zelvora: progress could not be kept in this browser: ' + err);
    if (zelvoraPersistAgain) {
      zelvoraPersistAgain = false;
      Module.zelvoraPersist();
    } else {
      Module.zelvoraPersisted = !err;
    }
  });
};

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
  input.style.left = box.x + 'px';
  input.style.top = box.y + 'px';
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
