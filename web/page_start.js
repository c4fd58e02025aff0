// Start-up of the page (linked in front of the game's script): the persistent folder as
// an IndexedDB mount, and the code fetched with its bytes counted for the loading bar.

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // The game opens its window where the environment names a display: a page's display is
  // its canvas.
  ENV['DISPLAY'] = 'canvas';
  // The data folder is read back from IndexedDB before the game starts, so the game
  // finds its save where it left it (after a reload, or a closed browser).
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('skyblast-data');
  FS.syncfs(true, function (error) {
    if (error) {
      // The game starts on an empty folder; what it saves is not written out, so the
      // player's copy in IndexedDB is not replaced by a fresh profile.
      console.warn('skyblast: the saved data could not be read back, and this session\'s is not kept: ' + error);
    } else {
      Module['dataReadBack'] = true;
    }
    removeRunDependency('skyblast-data');
  });
});

// The game's main has returned. A game that plays has handed its frames to the browser; one
// that stopped at its start (no window, no data folder, content missing) said why on stderr,
// and the page says so too instead of leaving a still canvas.
Module['postRun'] = Module['postRun'] || [];
Module['postRun'].push(function () {
  if (!Browser.mainLoop.func && Module['onStartFailed']) {
    Module['onStartFailed'](EXITSTATUS);
  }
});

// Writes the data folder out to IndexedDB once the frame that replaced a file is over: a save
// writes its previous copy while the new file still has its temporary name, and a write-out
// that walked the folder then would miss the file it listed. One write at a time; a change
// during one is written by another right after it, and a write that fails (a file went
// while it ran) is tried again.
(function () {
  var writing = false;
  var waiting = false;
  var again = false;
  var failures = 0;
  function write() {
    waiting = false;
    writing = true;
    again = false;
    FS.syncfs(false, function (error) {
      writing = false;
      if (error) {
        failures += 1;
        console.warn('skyblast: the data folder could not be written out (try ' + failures + '): ' + error +
                     (error.errno !== undefined ? ' (errno ' + error.errno + ')' : ''));
        again = again || failures < 5;
      } else {
        failures = 0;
      }
      if (again) {
        later();
      } else if (!error) {
        Module['dataWrites'] += 1;
      }
    });
  }
  function later() {
    if (!waiting) {
      waiting = true;
      setTimeout(write, failures ? 200 * failures : 0);
    }
  }
  // How many times the folder has been written out whole, and whether a write is due or
  // under way (a test waits on them).
  Module['dataWrites'] = 0;
  Module['dataWriting'] = function () {
    return writing || waiting || again;
  };
  Module['persistData'] = function (path) {
    if (path.indexOf('/data/') !== 0 || !Module['dataReadBack']) {
      return;
    }
    if (writing) {
      again = true;
    } else {
      later();
    }
  };
})();

// Sound starts with the first touch or key. SDL's audio context starts suspended, and a
// browser lets a page start it only from an input that counts as the player's own: a key,
// a mouse button, the end of a touch (not its start, where SDL's own resume comes too
// early on a phone). Each of those resumes it until it runs.
(function () {
  function resume() {
    var context = Module['SDL2'] && Module['SDL2'].audioContext;
    if (context && context.state === 'suspended') {
      context.resume();
    }
  }
  ['keydown', 'mousedown', 'touchend', 'pointerup'].forEach(function (name) {
    document.addEventListener(name, resume, true);
  });
})();

// For the page's tests and whoever looks in from the browser's console: a file of the data
// folder (its bytes, or null when there is none), and the display frames shown so far.
Module['dataFile'] = function (name) {
  try {
    return FS.readFile('/data/' + name);
  } catch (e) {
    return null;
  }
};
Module['framesShown'] = function () {
  return Browser.mainLoop.currentFrameNumber;
};

// The code, fetched as a stream so the loading bar can count its bytes.
Module['instantiateWasm'] = function (imports, done) {
  var url = locateFile('skyblast.wasm');
  fetch(url, { credentials: 'same-origin' }).then(function (response) {
    if (!response.ok) {
      throw new Error('cannot fetch ' + url + ': ' + response.status);
    }
    var total = parseInt(response.headers.get('Content-Length') || '0', 10);
    if (!response.body || !total || !Module['showProgress']) {
      return response.arrayBuffer();
    }
    var reader = response.body.getReader();
    var chunks = [];
    var loaded = 0;
    function pump() {
      return reader.read().then(function (step) {
        if (step.done) {
          var bytes = new Uint8Array(loaded);
          var at = 0;
          chunks.forEach(function (c) { bytes.set(c, at); at += c.length; });
          return bytes.buffer;
        }
        chunks.push(step.value);
        loaded += step.value.length;
        Module['showProgress']('code', loaded, total);
        return pump();
      });
    }
    Module['showProgress']('code', 0, total);
    return pump();
  }).then(function (bytes) {
    return WebAssembly.instantiate(bytes, imports);
  }).then(function (result) {
    done(result.instance, result.module);
  }).catch(function (error) {
    abort('the game could not be loaded (' + error + ')');
  });
  return {};
};
