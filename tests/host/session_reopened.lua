-- The second session of the real-host test: ardour7-lua session_reopened.lua SESSION_DIR
-- SESSION_NAME RESULTS_FILE SCRIPT_DIR
-- Opens the saved session again and plays the melody that came back with it.
local session_dir, session_name, results, script_dir, format = arg[1], arg[2], arg[3], arg[4], arg[5]
local H = dofile(script_dir .. "/host_common.lua")
H.open(results)
H.use_format(format)

H.run(function()
  -- The setting the README gives for automation lanes, in place before the plug-in loads.
  ARDOUR.config():set_limit_n_automatables(0)
  H.require(load_session(session_dir, session_name), "the host could not open the session " .. session_dir)
  H.ok("the host opened the saved session again")
  local plugin = H.attach("Ostinaro")
  H.check(plugin:name() == "Trevola Ostinaro", "the track's instrument is \"" .. plugin:name() .. "\" again")

  -- The project hands the melody back and the worker rebuilds its proposals. With
  -- the VST3 build the shell script has moved the project's drum file away meanwhile,
  -- so the plug-in ends on status 6, with the reader's message (checked in the project
  -- saved below); otherwise on 1 (a melody, proposals out of date).
  local expected = H.format.name == "VST3" and 6 or 1
  H.wait_for(function()
    return H.get("status") == expected
  end, 3, 0.05)
  local status = H.get("status")
  H.value("status", H.fmt(status))
  H.check(status == expected, "after opening, the plug-in shows status " .. H.fmt(status) .. " ("
    .. (expected == 6 and "6: the drums could not be read" or "1: a melody, proposals out of date") .. ")")
  local tempo = H.get("tempo")
  H.value("tempo", H.fmt(tempo))
  -- Every setting comes back, the first parameter ("Modo") included; and once more a
  -- moment later, after the host has sent back what it read from the plug-in.
  sleep(0.2)
  for _, kept in ipairs(H.kept) do
    H.check(H.get(kept[1]) == kept[2], "after opening, the host shows `" .. kept[1] .. "` "
      .. H.fmt(H.get(kept[1])) .. " as saved (" .. kept[2] .. ")")
  end
  local lanes = H.automatable()
  local inputs = 0
  for _, p in ipairs(H.params) do
    if p[6] ~= "out" then inputs = inputs + 1 end
  end
  H.check(#lanes == inputs, "with the host's limit lifted it offers " .. #lanes .. " automation lanes of ours ("
    .. inputs .. " inputs): " .. table.concat(lanes, " "))
  H.check(H.get("loop") < 0.5 and H.get("play") < 0.5,
    "the host shows `loop` " .. H.fmt(H.get("loop")) .. " and `play` " .. H.fmt(H.get("play")) .. " as saved")

  local pass_limit = 2 * (8.15 * 60 / tempo) + 2
  H.record(H.new_take("play2"), function(clock)
    H.play_one_pass(clock, "playback after reopening", "play2", pass_limit)
  end)

  H.check(Session:save_state("", false, false, false, false, false) == 0, "the host saved the session with the second take")
  close_session()
  H.ok("the host closed the session")
end)
