// Start-up of the fetch page: its arguments from its address (one for each `arg` of the
// query), and the data folder as an IndexedDB mount, read back before main and written out
// after each change the program reports (Module.persistData, as the game's page does).

Module['arguments'] = new URLSearchParams(location.search).getAll('arg');

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('fetch-page-data');
  FS.syncfs(true, function (error) {
    if (error) {
      console.error('fetch page: the data folder could not be read back: ' + error);
    }
    removeRunDependency('fetch-page-data');
  });
});

// One write at a time, after the frame that reported the change; the test waits until
// none is due (Module.dataWriting) and counts them (Module.dataWrites).
(function () {
  var writing = false;
  var due = false;
  Module['dataWrites'] = 0;
  Module['dataWriting'] = function () {
    return writing || due;
  };
  function write() {
    due = false;
    writing = true;
    FS.syncfs(false, function (error) {
      writing = false;
      if (error) {
        console.error('fetch page: the data folder could not be written out: ' + error);
      } else {
        Module['dataWrites'] += 1;
      }
      if (due) {
        setTimeout(write, 0);
      }
    });
  }
  Module['persistData'] = function (path) {
    if (path.indexOf('/data/') !== 0 || due) {
      return;
    }
    due = true;
    if (!writing) {
      setTimeout(write, 0);
    }
  };
})();
