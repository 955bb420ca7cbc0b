// The library needs no load or unload hook: no client exists until init()
// and the logger lives until the process ends. This unit only anchors the
// shared library; its contents come from the subsystem archives.
