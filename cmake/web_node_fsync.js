// The node programs of the web build (cmake/Platform.cmake) reach the real file system
// through node's own descriptors. Emscripten's fsync does nothing for those and reports
// success, so a save's flush would never reach the disk and a failing one would pass
// unseen: here fsync is node's, and its failure comes back as the errno the system gave.
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$FS', '$ERRNO_CODES'],
  fd_sync__sig: 'ii',
  fd_sync: function(fd) {
    var stream = FS.getStream(fd);
    if (!stream) {
      return {{{ cDefine('EBADF') }}};
    }
    if (stream.nfd === undefined) {
      return 0;
    }
    try {
      require('fs').fsyncSync(stream.nfd);
    } catch (e) {
      return (e.code && ERRNO_CODES[e.code]) || {{{ cDefine('EIO') }}};
    }
    return 0;
  },
});
