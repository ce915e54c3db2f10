// The app's data and cache folders on storage backed by IndexedDB. They are loaded from it
// before main() runs (a run dependency holds main back), and written back to it by
// Module.persistUserFolders after each finished write. Without IndexedDB (node), they are
// plain in-memory folders that last as long as the page.
Module['userFolders'] = {data: '/museum-ar/data', cache: '/museum-ar/cache'};

Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function () {
    var folders = Module['userFolders'];
    var lasting = typeof indexedDB !== 'undefined';
    FS.mkdirTree(folders.data);
    FS.mkdirTree(folders.cache);
    if (!lasting) {
        err('user folders: no IndexedDB here, the files last as long as the page');
        return;
    }
    FS.mount(IDBFS, {}, folders.data);
    FS.mount(IDBFS, {}, folders.cache);
    addRunDependency('user-folders');
    FS.syncfs(true, function (error) {
        if (error) {
            // The visit goes on with empty folders: a lost cache is fetched again.
            err('user folders: could not be loaded from IndexedDB: ' + error);
        }
        removeRunDependency('user-folders');
    });
});

// Counts the write-throughs that have finished, for whoever waits on one (a test, say).
Module['userFoldersWritten'] = 0;

Module['persistUserFolders'] = (function () {
    var running = false;
    var again = false;
    function sync() {
        running = true;
        FS.syncfs(false, function (error) {
            running = false;
            if (error) {
                err('user folders: could not be written to IndexedDB: ' + error);
            } else {
                Module['userFoldersWritten']++;
            }
            if (again) {
                again = false;
                sync();
            }
        });
    }
    return function () {
        if (typeof indexedDB === 'undefined') {
            return;
        }
        if (running) {
            again = true;
            return;
        }
        sync();
    };
})();
