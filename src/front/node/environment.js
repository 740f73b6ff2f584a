// The runner under node reads the process's environment (TINTO_ASSETS, XDG_DATA_HOME, HOME), as
// the desktop's does, instead of Emscripten's stand-in values.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  for (var name in process.env) ENV[name] = process.env[name];
});
