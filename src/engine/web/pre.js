// Before main: the settings folder on IndexedDB, read in first, so the game starts with the saved level.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var dir = "/home/web_user/.local/share/vexalune";
  FS.mkdirTree(dir);
  FS.mount(IDBFS, {}, dir);
  addRunDependency("settings");
  FS.syncfs(true, function (err) {
    // Without IndexedDB (a private window, say) the game still plays; its progress lasts the visit.
    if (err) console.error("vexalune: the saved settings could not be read: " + err);
    removeRunDependency("settings");
  });
});
