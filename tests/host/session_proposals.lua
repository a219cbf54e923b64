-- The third session of the real-host test: ardour7-lua session_proposals.lua SESSION_DIR
-- SESSION_NAME RESULTS_FILE SCRIPT_DIR FORMAT
-- Opens the saved session once more, now that its project names a drum loop and a
-- locked note (the shell script put them in), as a musician reopens a project whose
-- proposals were current. The proposals must come back current, the ones the saved
-- settings give, not pending; the shell script compares them with the command-line
-- tool's.
local session_dir, session_name, results, script_dir, format = arg[1], arg[2], arg[3], arg[4], arg[5]
local H = dofile(script_dir .. "/host_common.lua")
H.open(results)
H.use_format(format)

-- The proposal the project is saved showing.
local shown = 2

H.run(function()
  H.require(load_session(session_dir, session_name), "the host could not open the session " .. session_dir)
  H.ok("the host opened the session with its drums and a lock")
  H.attach("Ostinaro")

  -- The host hands the plug-in its states while it opens the session and, depending
  -- on the format, its settings only with its first audio cycles: only once those
  -- have run is the last rebuild asked for.
  H.settle()
  local current = H.wait_for(function() return H.get("status") == 3 and H.get("dirty") < 0.5 end, 20, 0.05)
  H.check(current, "after opening, the plug-in shows status " .. H.fmt(H.get("status")) .. " and `dirty` "
    .. H.fmt(H.get("dirty")) .. " (3 and 0: the proposals are back and current, not pending)")
  -- And they stay so: nothing the host still hands over makes them pending.
  H.settle()
  sleep(0.5)
  H.check(H.get("status") == 3 and H.get("dirty") < 0.5, "a moment later the plug-in still shows status "
    .. H.fmt(H.get("status")) .. " and `dirty` " .. H.fmt(H.get("dirty")))
  for _, kept in ipairs(H.kept) do
    H.check(H.get(kept[1]) == kept[2], "the host shows `" .. kept[1] .. "` " .. H.fmt(H.get(kept[1]))
      .. " as saved (" .. kept[2] .. ")")
  end

  -- Every setting the plug-in holds, for the command-line tool to build the same.
  local settings = {}
  for _, p in ipairs(H.params) do
    if p[6] ~= "out" then settings[#settings + 1] = p[1] .. "=" .. H.fmt(H.get(p[1])) end
  end
  H.value("settings", table.concat(settings, " "))

  -- Choosing which proposal to listen to does not make them pending.
  H.require(H.set("variation", shown), "the host refused to set `variation`")
  H.settle()
  H.check(H.get("dirty") < 0.5, "with proposal " .. shown .. " chosen `dirty` stays " .. H.fmt(H.get("dirty")))
  H.value("shown", shown)
  H.check(Session:save_state("", false, false, false, false, false) == 0, "the host saved the session")
  close_session()
  H.ok("the host closed the session")
end)
