-- Shared by the two sessions of the real-host test (run by ardour7-lua): the results
-- file, bounded waits, the plug-in's parameters by symbol, and takes recorded from the
-- instrument track onto audio tracks.
--
-- The results file gets one line per finding: "ok   TEXT", "FAIL TEXT", "note TEXT",
-- "value KEY VALUE" for the shell script and the probe, and "done N" (N failures) as
-- the last line once the script has run to its end.

local H = { failures = 0 }

-- What differs between the plug-in's formats in the host: how the host names its
-- type and category, the addresses of the presets it makes of the programs, and the
-- programs the build offers.
local formats = {
  vst3 = {
    name = "VST3", type = ARDOUR.PluginType.VST3, category = "Instrument|Synth",
    bools_are_integers = false, output_defaults = true, shows_plugin_changes = true,
    -- Ardour takes a VST3 integer parameter of one step (two values) for a switch.
    two_values_are_toggled = true,
    preset_uri = function(plugin, i) return string.format("VST3-P:%s:%04d", plugin:unique_id(), i) end,
    programs = "Seguir,Responder,Sincopar",
  },
  lv2 = {
    name = "LV2", type = ARDOUR.PluginType.LV2, category = "Instrument Plugin",
    -- The framework marks LV2 switches integer as well as toggled, and LV2 output
    -- ports carry no default.
    bools_are_integers = true, output_defaults = false,
    -- Ardour 7 offers LV2 plug-ins no way to ask it to show a value they changed
    -- themselves (`play` off after a pass, the tempo a recording took): the editor
    -- tells the host when it is open, and a session without it does the same.
    shows_plugin_changes = false,
    preset_uri = function(_, i) return string.format("https://trevola.example/plugins/ostinaro#preset%03d", i + 1) end,
    programs = "Seguir,Responder,Sincopar",
  },
}

function H.use_format(name)
  H.format = assert(formats[name or "vst3"], "no format " .. tostring(name))
end

function H.open(path)
  H.out = assert(io.open(path, "a"))
end

local function emit(line)
  H.out:write(line, "\n")
  H.out:flush()
  print(line)
end

function H.ok(msg) emit("ok   " .. msg) end

function H.fail(msg)
  H.failures = H.failures + 1
  emit("FAIL " .. msg)
end

function H.check(cond, msg)
  if cond then H.ok(msg) else H.fail(msg) end
  return cond
end

-- A finding worth a person's attention that does not fail the test.
function H.note(msg) emit("note " .. msg) end

function H.value(key, v) emit("value " .. key .. " " .. tostring(v)) end

-- Runs the body; an error inside it is a failure that names where the session stopped.
function H.run(body)
  local good, err = pcall(body)
  if not good then H.fail("the session script stopped: " .. tostring(err)) end
  emit("done " .. H.failures)
  H.out:close()
end

-- Stops the script with a failure when the host cannot go on.
function H.require(cond, msg)
  if not cond then error(msg, 2) end
  return cond
end

-- Polls pred every step seconds until it holds or the time is up.
function H.wait_for(pred, seconds, step)
  step = step or 0.02
  local tries = math.ceil(seconds / step)
  for _ = 1, tries do
    if pred() then return true end
    sleep(step)
  end
  return pred()
end

function H.fmt(v) return string.format("%.6g", v) end

-- A value set through the host reaches the plug-in itself only with the next audio
-- cycle (the host shows it at once), and the project saves what the plug-in holds.
-- Waits until the engine has run a whole cycle after this call.
function H.settle()
  local engine = Session:engine()
  local from = engine:processed_samples()
  local block = Session:get_block_size()
  H.require(H.wait_for(function() return engine:processed_samples() >= from + 2 * block end, 5, 0.01),
    "the host's engine ran no audio cycle in 5 s")
end

-- The plug-in's parameters as the host must show them: symbol, name, minimum,
-- maximum, default, kind (int, bool, real, out).
H.params = {
  { "mode", "Modo", 0, 2, 0, "int" },
  { "bars", "Compases del loop", 0, 4, 0, "int" },
  { "strength", "Conectar ritmo", 0, 100, 75, "real" },
  { "accent", "Seguir acentos", 0, 100, 45, "real" },
  { "humanize", "Humanizar", 0, 20, 3, "real" },
  { "length", "Duracion", 25, 175, 100, "real" },
  { "preserve", "Conservar idea", 0, 100, 65, "real" },
  { "maxshift", "Movimiento maximo", 0, 3, 1, "int" },
  { "gate", "Ajustar colas", 0, 1, 1, "bool" },
  { "seed", "Variacion", 0, 9999, 1, "int" },
  { "tempo", "Tempo", 30, 240, 100, "real" },
  { "sound", "Sonido guia", 0, 2, 0, "int" },
  { "level", "Escucha melodia", -36, 0, -15, "real" },
  { "variation", "Propuesta", 0, 3, 0, "int" },
  { "play", "Escuchar", 0, 1, 0, "bool" },
  { "loop", "Repetir", 0, 1, 1, "bool" },
  { "record", "Grabar MIDI", 0, 1, 0, "bool" },
  { "bypass", "Silenciar", 0, 1, 0, "bool" },
  { "drumslevel", "Escucha drums", -36, 0, -15, "real" },
  { "drumsmute", "Silenciar drums", 0, 1, 0, "bool" },
  { "offset", "Desfase drums", -4, 4, 0, "real" },
  { "sensitivity", "Deteccion", 0, 100, 55, "real" },
  { "position", "Posicion", 0, 100, 0, "out" },
  { "status", "Estado", 0, 9, 0, "out" },
  { "dirty", "Pendiente", 0, 1, 1, "out" },
  { "outpeak", "Pico salida", -90, 12, -90, "out" },
  { "detector", "Detector", 0, 2, 0, "int" },
  { "hostsync", "Seguir DAW", 0, 1, 0, "bool" },
  { "midionly", "Solo MIDI", 0, 1, 0, "bool" },
}

H.index = {}
for i, p in ipairs(H.params) do H.index[p[1]] = i - 1 end

-- The instrument on the track named name: its processor, insert and plug-in, and the
-- host's index of our first parameter (the framework's hidden controller parameters
-- come first).
function H.attach(track_name)
  local route = Session:route_by_name(track_name)
  H.require(route and not route:isnil(), "the session has no track named " .. track_name)
  local proc = route:to_track():the_instrument()
  H.require(proc and not proc:isnil(), "the track " .. track_name .. " has no instrument")
  H.route = route
  H.proc = proc
  H.insert = proc:to_insert()
  H.plugin = H.insert:plugin(0)
  H.base = nil
  for i = 0, H.plugin:parameter_count() - 1 do
    if H.plugin:parameter_label(i) == H.params[1][2] then
      H.base = i
      break
    end
  end
  H.require(H.base, "the host shows no parameter named \"" .. H.params[1][2] .. "\"")
  -- The host's parameter functions count controls only; LV2 audio and event ports
  -- come before ours among the plug-in's ports.
  H.control_base = 0
  for i = 0, H.base - 1 do
    if H.plugin:parameter_is_control(i) then H.control_base = H.control_base + 1 end
  end
  return H.plugin
end

-- The symbols of our parameters that the host offers as automation lanes.
function H.automatable()
  local lanes = {}
  for p in H.proc:to_automatable():all_automatable_params():iter() do
    local i = p:id() - H.base
    if p:type() == ARDOUR.AutomationType.PluginAutomation and i >= 0 and i < #H.params then
      lanes[#lanes + 1] = H.params[i + 1][1]
    end
  end
  return lanes
end

-- Settings that a musician changes and a reopened project must bring back, chosen so
-- that they do not change what the melody sounds like: symbol and value.
H.kept = { { "mode", 2 }, { "maxshift", 3 }, { "seed", 7 }, { "detector", 1 } }

function H.get(symbol)
  local v = ARDOUR.LuaAPI.get_processor_param(H.proc, H.control_base + H.index[symbol], true)
  return v
end

function H.set(symbol, v)
  return ARDOUR.LuaAPI.set_processor_param(H.proc, H.control_base + H.index[symbol], v)
end

-- Keyboard input: MIDI bytes straight into the plug-in, as a controller would send them.
local parser = ARDOUR.RawMidiParser()
function H.send(bytes)
  for _, b in ipairs(bytes) do
    if parser:process_byte(b) then
      H.insert:write_immediate_event(Evoral.EventType.MIDI_EVENT, parser:buffer_size(), parser:midi_buffer())
    end
  end
end

function H.note_on(pitch, velocity) H.send({ 0x90, pitch, velocity or 100 }) end
function H.note_off(pitch) H.send({ 0x80, pitch, 0 }) end

-- A stereo audio track that records the instrument track's two outputs.
function H.new_take(name)
  local list = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, false, false)
  H.require(list:size() == 1, "the host made no audio track " .. name)
  local take = list:front()
  take:input():disconnect_all(nil)
  for c = 0, 1 do
    local from = H.route:output():audio(c):name()
    H.require(take:input():audio(c):connect(from) == 0, "cannot connect " .. from .. " to " .. name)
  end
  return take
end

-- Records the take while body runs with the transport rolling; body gets the engine's
-- sample clock. Returns the recorded files, left and right.
function H.record(take, body)
  local xruns = Session:get_xrun_count()
  take:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  H.require(H.wait_for(function() return Session:actively_recording() end, 5),
    "the host did not start recording " .. take:name())
  sleep(0.3)
  body(function() return Session:transport_sample() end)
  -- The take ends while the transport still rolls: Ardour 7.3 finishes a capture that
  -- is still running at a stop from two threads at once, and aborts when they meet.
  take:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  sleep(0.2)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  H.require(H.wait_for(function() return not Session:transport_rolling() end, 5),
    "the host did not stop the transport after " .. take:name())
  xruns = Session:get_xrun_count() - xruns
  if xruns > 0 then
    H.note(take:name() .. ": the host counted " .. xruns .. " xruns during this take: the machine"
      .. " could not keep up with real time, and timings measured in this take may be off")
  end
  local files = {}
  H.wait_for(function()
    files = {}
    for r in take:playlist():region_list():iter() do
      for c = 0, 1 do
        local fs = r:source(c):to_filesource()
        if not fs:isnil() then files[#files + 1] = fs:path() end
      end
    end
    return #files >= 2
  end, 5, 0.1)
  H.require(#files == 2, take:name() .. ": the host wrote " .. #files .. " files, expected 2")
  table.sort(files) -- the left channel's file name sorts first (%L before %R)
  H.value("take_" .. take:name(), files[1] .. " " .. files[2])
  return files
end

-- Seconds of the engine's clock between two readings of it.
function H.seconds(a, b) return (b - a) / Session:nominal_sample_rate() end

-- Switches `play` on and waits for the plug-in to switch it off again at the end of
-- its non-looping pass; the host's readings of the switch bracket the pass. Where the
-- host cannot show the plug-in's own change, the `position` output marks the end of
-- the pass, and the script then switches `play` off as the editor would.
function H.play_one_pass(clock, name, key, limit)
  local before = clock()
  H.require(H.set("play", 1), "the host refused to switch `play` on")
  local last_on, first_off = before, nil
  local highest = 0
  local ended = H.format.shows_plugin_changes
    and function() return H.get("play") < 0.5 end
    or function() return H.get("position") >= 100 end
  H.wait_for(function()
    local now = clock()
    highest = math.max(highest, H.get("position"))
    if ended() then
      first_off = now
      return true
    end
    last_on = now
    return false
  end, limit, 0.01)
  if first_off == nil then
    H.fail(name .. ": the host still showed `play` " .. H.fmt(H.get("play")) .. " " .. limit
      .. " s after switching it on, at position " .. H.fmt(H.get("position")) .. " %")
    H.set("play", 0)
    return
  end
  if H.format.shows_plugin_changes then
    H.ok(name .. ": the host showed `play` switched off by the plug-in after one pass")
    local lo, hi = H.seconds(before, last_on), H.seconds(before, first_off)
    H.value(key .. "_pass", H.fmt(lo) .. "," .. H.fmt(hi))
  else
    H.note(name .. ": the pass reached its end; the host, which cannot show the plug-in's own"
      .. " change, still shows `play` " .. H.fmt(H.get("play")) .. ", and is told as the editor tells it")
    sleep(0.3)
    H.set("play", 0)
  end
  H.check(highest > 90, name .. ": the `position` output reached " .. H.fmt(highest) .. " %")
  -- Time for a pass that would wrongly start again to be heard in the recording.
  sleep(0.8)
  H.check(H.get("play") < 0.5, name .. ": `play` stays off after the pass")
end

return H
