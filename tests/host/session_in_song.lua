-- The fourth session of the real-host test: ardour7-lua session_in_song.lua SESSION_DIR
-- SESSION_NAME RESULTS_FILE SCRIPT_DIR FORMAT
-- Opens the project whose proposals are current, puts the host's own bundled synth
-- after the plug-in on the same track, as a musician plays a proposal on their own
-- instrument, and lets the song play it: SEGUIR DAW and SOLO MIDI on, the drums and the
-- guide voices silent, the transport rolling from bar 1 at the session's tempo, then
-- again at another tempo. The shell script finds the notes in the recordings and
-- compares them with the proposal's note starts at each tempo.
local session_dir, session_name, results, script_dir, format = arg[1], arg[2], arg[3], arg[4], arg[5]
local H = dofile(script_dir .. "/host_common.lua")
H.open(results)
H.use_format(format)

-- Each take: the session's tempo, and how long the song rolls (a little more than
-- the 16-beat phrase, so that it starts again once).
local takes = { { name = "song120", bpm = 120, seconds = 9.5 }, { name = "song90", bpm = 90, seconds = 12.0 } }

local function set_session_tempo(bpm)
  local map = Temporal.TempoMap.write_copy()
  map:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
  Temporal.TempoMap.update(map)
end

H.run(function()
  H.require(load_session(session_dir, session_name), "the host could not open the session " .. session_dir)
  H.attach("Ostinaro")
  H.settle()
  H.check(H.wait_for(function() return H.get("status") == 3 and H.get("dirty") < 0.5 end, 20, 0.05),
    "the proposals are current after opening (status " .. H.fmt(H.get("status")) .. ")")

  local synth = ARDOUR.LuaAPI.new_plugin(Session, "ACE Reasonable Synth", ARDOUR.PluginType.LV2, "")
  H.require(not synth:isnil(), "the host has no \"ACE Reasonable Synth\" (package ardour-lv2-plugins)")
  H.require(H.route:add_processor_by_index(synth, 1, nil, true) == 0,
    "the host could not put its synth after the plug-in")
  H.check(H.route:nth_plugin(1):name() == "ACE Reasonable Synth",
    "the track plays the plug-in into \"" .. H.route:nth_plugin(1):name() .. "\"")

  for _, s in ipairs({ "hostsync", "midionly", "drumsmute" }) do
    H.require(H.set(s, 1), "the host refused to set `" .. s .. "`")
  end
  H.settle()
  H.value("block", Session:get_block_size())

  for _, take in ipairs(takes) do
    set_session_tempo(take.bpm)
    -- Asked again until it is done: a request made while the host still writes the last
    -- take's files is dropped.
    H.require(H.wait_for(function()
      if Session:transport_sample() == 0 then return true end
      Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
      return false
    end, 10, 0.25),
      "the host did not go back to the session's start (it is at sample " .. Session:transport_sample() .. ")")
    H.settle()
    -- The song's tempo reaches the plug-in with the host's next cycle, and the
    -- proposals made again at it a moment later.
    if H.format.shows_plugin_changes then
      H.check(H.wait_for(function() return H.get("tempo") == take.bpm end, 5),
        "the host shows `tempo` " .. H.fmt(H.get("tempo")) .. " BPM, the song's " .. take.bpm .. ", before it rolls")
    end
    sleep(0.5)
    local recorded = H.new_take(take.name)
    H.record(recorded, function() sleep(take.seconds) end)
    local first = nil
    for r in recorded:playlist():region_list():iter() do
      if first == nil or r:position():samples() < first then first = r:position():samples() end
    end
    H.value("start_" .. take.name, (first or 0) / Session:nominal_sample_rate())
    H.value("bpm_" .. take.name, take.bpm)
    -- The proposals follow the song's tempo by themselves: nothing turns pending.
    H.check(H.get("dirty") < 0.5 and H.get("status") == 3, "after the take at " .. take.bpm
      .. " BPM the proposals are current (status " .. H.fmt(H.get("status")) .. ", `dirty` "
      .. H.fmt(H.get("dirty")) .. ")")
  end
  close_session()
  H.ok("the host closed the session")
end)
