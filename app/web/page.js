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
