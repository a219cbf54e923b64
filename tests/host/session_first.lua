-- The first session of the real-host test: ardour7-lua session_first.lua SESSION_DIR
-- SESSION_NAME RESULTS_FILE SCRIPT_DIR FORMAT
-- Puts the plug-in on a MIDI track, checks what the host shows of it, plays keys into
-- it, captures a phrase as a musician would, plays that back once, saves and closes.
local session_dir, session_name, results, script_dir, format = arg[1], arg[2], arg[3], arg[4], arg[5]
local H = dofile(script_dir .. "/host_common.lua")
H.open(results)
H.use_format(format)

-- The phrase the musician plays while `record` is on: keys, one every `every` seconds,
-- each held `held` seconds, so that the notes stay well apart in the recordings.
local phrase = { 60, 64, 67, 72 }
local every, held = 0.5, 0.12
-- The keys played to hear the guide voices: A3, A4, E5.
local keys = { 57, 69, 76 }

local function hz(pitch) return 440 * 2 ^ ((pitch - 69) / 12) end

H.run(function()
  H.require(create_session(session_dir, session_name, 48000), "the host could not create a session in " .. session_dir)
  H.ok("the host created a session at " .. Session:nominal_sample_rate() .. " Hz")

  -- What the host knows of the plug-in from its scan.
  local info = ARDOUR.LuaAPI.new_plugin_info("Trevola Ostinaro", H.format.type)
  if info:isnil() then
    local seen = {}
    for p in ARDOUR.LuaAPI.list_plugins():iter() do
      if p.type == H.format.type then seen[#seen + 1] = p.name end
    end
    error("the host found no " .. H.format.name .. " plug-in \"Trevola Ostinaro\"; its " .. H.format.name
      .. " plug-ins: [" .. table.concat(seen, ", ") .. "]")
  end
  H.check(info.category == H.format.category, "the host lists the plug-in in category \"" .. info.category .. "\"")
  H.check(info:is_instrument(), "the host takes the plug-in for an instrument")
  H.check(info.n_inputs:n_audio() == 0 and info.n_inputs:n_midi() == 1,
    "the host sees " .. info.n_inputs:n_audio() .. " audio inputs and " .. info.n_inputs:n_midi() .. " MIDI input")
  H.check(info.n_outputs:n_audio() == 2 and info.n_outputs:n_midi() == 1,
    "the host sees " .. info.n_outputs:n_audio() .. " audio outputs and " .. info.n_outputs:n_midi() .. " MIDI outputs")

  local list = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Ostinaro",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  H.require(list:size() == 1, "the host could not make a MIDI track with the plug-in")
  local plugin = H.attach("Ostinaro")
  H.check(plugin:name() == "Trevola Ostinaro" and plugin:maker() == "Trevola",
    "the instrument on the track is \"" .. plugin:name() .. "\" by \"" .. plugin:maker() .. "\"")

  -- Parameters: ours come after the framework's hidden ones (VST3) or after the
  -- audio and event ports (LV2, whose ports the host counts with the controls),
  -- all of the table's, nothing after.
  local count = plugin:parameter_count()
  local hidden = 0
  for i = 0, H.base - 1 do
    if plugin:parameter_label(i) == "hidden" or not plugin:parameter_is_control(i) then hidden = hidden + 1 end
  end
  H.value("hidden_parameters", hidden)
  H.check(hidden == H.base, "the " .. H.base .. " parameters before ours are hidden (" .. hidden .. " are)")
  H.check(count == H.base + #H.params, "the host shows " .. count - H.base .. " parameters of ours after " .. H.base .. " hidden ones")
  local wrong = {}
  for i, p in ipairs(H.params) do
    local at = H.base + i - 1
    local label = at < count and plugin:parameter_label(at) or "(none)"
    local _, t = plugin:get_parameter_descriptor(at, ARDOUR.ParameterDescriptor())
    local pd = t[2]
    local kind = p[6]
    local good = label == p[2]
      and math.abs(pd.lower - p[3]) < 1e-4 and math.abs(pd.upper - p[4]) < 1e-4
      and (math.abs(pd.normal - p[5]) < 1e-4 or (kind == "out" and not H.format.output_defaults))
      and plugin:parameter_is_input(at) == (kind ~= "out")
    local two_valued = kind == "int" and p[4] - p[3] == 1 and H.format.two_values_are_toggled
    good = good and (two_valued and pd.toggled and not pd.integer_step or not two_valued
      and pd.toggled == (kind == "bool")
      and (pd.integer_step == (kind == "int") or (kind == "bool" and H.format.bools_are_integers)))
    if not good then
      wrong[#wrong + 1] = string.format("%d: \"%s\" %s..%s default %s%s%s%s", i - 1, label,
        H.fmt(pd.lower), H.fmt(pd.upper), H.fmt(pd.normal),
        plugin:parameter_is_input(at) and "" or " output", pd.toggled and " toggled" or "",
        pd.integer_step and " integer" or "")
    end
  end
  H.check(#wrong == 0, "names, ranges, defaults and kinds of the " .. #H.params .. " parameters"
    .. (#wrong > 0 and (" differ at " .. table.concat(wrong, "; ")) or " are as declared"))

  -- Programs: every format makes presets of them.
  local programs = {}
  for i = 0, 3 do
    local r = plugin:preset_by_uri(H.format.preset_uri(plugin, i))
    if r then programs[#programs + 1] = r.label end
  end
  H.check(table.concat(programs, ",") == H.format.programs, "the host offers " .. #programs
    .. " programs of the plug-in" .. (#programs > 0 and (": " .. table.concat(programs, ", ")) or ""))

  -- Automation lanes: the framework's hidden controller parameters come first and use
  -- up the host's default limit of automatable parameters (the README says which
  -- setting lifts it; the reopened session checks the lanes with it lifted).
  local limit = ARDOUR.config():get_limit_n_automatables()
  local lanes = H.automatable()
  H.value("default_lanes", #lanes)
  if limit > 0 and limit < H.base then
    H.check(#lanes == 0, "with the host's limit of " .. limit .. " automatable parameters per plug-in it offers "
      .. #lanes .. " lanes of ours, as the README's Ardour section says")
  end

  -- Keys: each note sounds on the guide voices and the output meter follows it.
  -- An LV2 output carries no value until the plug-in's first block.
  H.wait_for(function() return H.get("outpeak") <= -89.9 end, 2)
  H.check(H.get("outpeak") <= -89.9, "before any key the host shows outpeak " .. H.fmt(H.get("outpeak")) .. " dB")
  local take = H.new_take("keys")
  local meter = {}
  H.record(take, function()
    for i, pitch in ipairs(keys) do
      H.note_on(pitch, 100)
      sleep(0.1)
      local loudest = -100
      for _ = 1, 4 do
        loudest = math.max(loudest, H.get("outpeak"))
        sleep(0.03)
      end
      meter[i] = loudest
      sleep(0.2)
      H.note_off(pitch)
      H.wait_for(function() return H.get("outpeak") <= -80 end, 1.5, 0.05)
      H.check(H.get("outpeak") <= -80, "key " .. pitch .. " released: the host shows outpeak "
        .. H.fmt(H.get("outpeak")) .. " dB (while it sounded: " .. H.fmt(meter[i]) .. " dB)")
      sleep(0.3)
    end
  end)
  local hzs, peaks = {}, {}
  for i, pitch in ipairs(keys) do
    hzs[i] = string.format("%.4f", hz(pitch))
    peaks[i] = H.fmt(meter[i])
  end
  H.value("keys_hz", table.concat(hzs, ","))
  H.value("keys_outpeak", table.concat(peaks, ","))

  -- Capture: `record` on, the phrase, `record` off; the worker makes the melody. The
  -- transport rolls meanwhile, so that what the musician heard is kept too and the
  -- times at which the keys really went out are read on the engine's own clock (the
  -- plug-in's recording clock counts the same samples).
  local status_before = H.get("status")
  local ons, offs = {}, {}
  H.record(H.new_take("capture"), function(clock)
    H.require(H.set("record", 1), "the host refused to switch `record` on")
    H.require(H.wait_for(function() return H.get("record") > 0.5 end, 2), "the host does not show `record` on")
    sleep(0.2)
    -- Played to a clock, not by sleeps one after the other, so that a late wake-up on
    -- a busy machine does not pile up.
    local start = ARDOUR.LuaAPI.monotonic_time()
    local function at(seconds)
      local left = seconds - (ARDOUR.LuaAPI.monotonic_time() - start) / 1e6
      if left > 0 then sleep(left) end
    end
    local origin
    for i, pitch in ipairs(phrase) do
      at((i - 1) * every)
      H.note_on(pitch, 100)
      local now = clock()
      origin = origin or now
      ons[i] = H.fmt(H.seconds(origin, now))
      at((i - 1) * every + held)
      H.note_off(pitch)
      offs[i] = H.fmt(H.seconds(origin, clock()))
    end
    sleep(0.2)
    H.set("record", 0)
  end)
  H.value("phrase_pitches", table.concat(phrase, ","))
  H.value("phrase_on", table.concat(ons, ","))
  H.value("phrase_off", table.concat(offs, ","))
  local settled = H.wait_for(function()
    local s = H.get("status")
    return H.get("record") < 0.5 and (s == 1 or s == 3 or s == 6)
  end, 10, 0.05)
  H.check(settled and H.get("status") == 1, "after the recording the worker set status "
    .. H.fmt(H.get("status")) .. " (was " .. H.fmt(status_before) .. "; 1 means a melody is ready, 6 a failure)")
  -- A recording starts at the host's tempo: a new Ardour session's 120 BPM. Where the
  -- host cannot show it, the melody's own tempo in the saved state tells (host_probe).
  local tempo = H.get("tempo")
  if H.format.shows_plugin_changes then
    H.check(tempo == 120, "the host shows `tempo` " .. H.fmt(tempo)
      .. " BPM after the recording, the session's tempo when it started (120 BPM)")
  else
    H.note("the host still shows `tempo` " .. H.fmt(tempo) .. " BPM after the recording and is"
      .. " told the session's 120 BPM as the editor tells it")
    H.set("tempo", 120)
    tempo = 120
  end
  H.value("tempo", H.fmt(tempo))

  -- Each program chosen through the host, as a musician picks a preset: the host does
  -- not freeze (Ardour up to 8.6 chooses a VST3 program holding a lock that it takes
  -- again when told of the new values; the session's time limit would end it), shows
  -- the program's mode, and the melody just captured stays (the saved project's melody
  -- is checked after). Each choice changes the mode, and the last one is the mode the
  -- reopened project must show.
  if H.format.programs ~= "" then
    for _, i in ipairs({ 1, 0, 2 }) do
      local preset = plugin:preset_by_uri(H.format.preset_uri(plugin, i))
      H.require(preset, "the host has no program " .. i)
      H.check(plugin:load_preset(preset), "the host loaded the program \"" .. preset.label .. "\"")
      H.check(H.wait_for(function() return H.get("mode") == i end, 2),
        "after \"" .. preset.label .. "\" the host shows `mode` " .. H.fmt(H.get("mode")) .. " (" .. i .. ")")
      H.check(H.get("status") == 1, "after \"" .. preset.label .. "\" the plug-in keeps its melody (status "
        .. H.fmt(H.get("status")) .. ")")
    end
  end

  -- Playback of the captured melody, once.
  H.set("variation", 0)
  H.set("loop", 0)
  H.check(H.wait_for(function() return H.get("loop") < 0.5 end, 1), "the host shows `loop` off")
  local pass_limit = 2 * (8.15 * 60 / tempo) + 2
  H.record(H.new_take("play1"), function(clock)
    H.play_one_pass(clock, "first playback", "play1", pass_limit)
  end)

  -- Settings the reopened project must bring back.
  for _, kept in ipairs(H.kept) do
    -- Where there are programs, the last one chosen set the mode.
    if kept[1] ~= "mode" or H.format.programs == "" then
      H.require(H.set(kept[1], kept[2]), "the host refused to set `" .. kept[1] .. "`")
    end
  end
  H.check(H.wait_for(function() return H.get(H.kept[1][1]) == H.kept[1][2] end, 1),
    "the host shows `" .. H.kept[1][1] .. "` " .. H.fmt(H.get(H.kept[1][1])) .. " before saving")

  H.settle()
  H.check(Session:save_state("", false, false, false, false, false) == 0, "the host saved the session")
  close_session()
  H.ok("the host closed the session")
end)
