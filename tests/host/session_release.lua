-- The session of the release-project test: ardour7-lua session_release.lua SESSION_DIR
-- SESSION_NAME RESULTS_FILE SCRIPT_DIR FORMAT PARAMETERS_FILE
-- Opens a project that an earlier release saved, with proposals current, and checks
-- what this version makes of it: every setting the release showed (PARAMETERS_FILE,
-- "symbol value" a line), the settings added since at their defaults, and the
-- proposals current, not pending. Saves the session again for the shell script to
-- compare its melody, locks and proposal.
local session_dir, session_name, results, script_dir, format, parameters_file =
  arg[1], arg[2], arg[3], arg[4], arg[5], arg[6]
local H = dofile(script_dir .. "/host_common.lua")
H.open(results)
H.use_format(format)

local saved, known = {}, {}
for line in io.lines(parameters_file) do
  local symbol, v = line:match("^(%w+) (%S+)$")
  if symbol then
    saved[#saved + 1] = { symbol, tonumber(v) }
    known[symbol] = true
  end
end

-- The host keeps a VST3 value as the plug-in's normalised one, a float: a release's
-- 30 comes back as 30.0000019.
local function same(a, b) return math.abs(a - b) < 1e-3 end

local function check_all(when)
  local wrong = {}
  for _, s in ipairs(saved) do
    if H.index[s[1]] == nil then
      wrong[#wrong + 1] = s[1] .. " (no such parameter now)"
    elseif not same(H.get(s[1]), s[2]) then
      wrong[#wrong + 1] = s[1] .. " " .. H.fmt(H.get(s[1])) .. " (saved " .. H.fmt(s[2]) .. ")"
    end
  end
  H.check(#wrong == 0, when .. ", the " .. #saved .. " settings the release saved"
    .. (#wrong > 0 and (" differ: " .. table.concat(wrong, ", ")) or " are all as it showed them"))
  -- A setting the release did not have starts at its default, switches off.
  local added = {}
  for _, p in ipairs(H.params) do
    if p[6] ~= "out" and not known[p[1]] then
      added[#added + 1] = p[1]
      H.check(same(H.get(p[1]), p[5]), when .. ", `" .. p[1] .. "`, which the release did not have, is "
        .. H.fmt(H.get(p[1])) .. " (its default " .. H.fmt(p[5]) .. ")")
    end
  end
  return added
end

H.run(function()
  H.require(#saved > 0, "no saved settings in " .. parameters_file)
  H.require(load_session(session_dir, session_name), "the host could not open the session " .. session_dir)
  H.ok("the host opened the release's session")
  local plugin = H.attach(session_name)
  H.check(plugin:name() == "Trevola Ostinaro", "the track's instrument is \"" .. plugin:name() .. "\"")

  -- The states come while the session opens and, with LV2, the settings only with the
  -- first audio cycles: the proposals are rebuilt once both are in.
  H.settle()
  local current = H.wait_for(function() return H.get("status") == 3 and H.get("dirty") < 0.5 end, 20, 0.05)
  H.check(current, "after opening, the plug-in shows status " .. H.fmt(H.get("status")) .. " and `dirty` "
    .. H.fmt(H.get("dirty")) .. " (3 and 0: the proposals are back and current)")
  local added = check_all("after opening")
  H.check(#added >= 2, "settings added since the release: " .. table.concat(added, " "))

  -- And a moment later, once the host has sent back what it read from the plug-in.
  H.settle()
  sleep(0.5)
  H.check(H.get("status") == 3 and H.get("dirty") < 0.5, "a moment later the plug-in still shows status "
    .. H.fmt(H.get("status")) .. " and `dirty` " .. H.fmt(H.get("dirty")))
  check_all("a moment later")

  local settings = {}
  for _, p in ipairs(H.params) do
    if p[6] ~= "out" then settings[#settings + 1] = p[1] .. "=" .. H.fmt(H.get(p[1])) end
  end
  H.value("settings", table.concat(settings, " "))
  H.value("shown", H.fmt(H.get("variation")))
  H.check(Session:save_state("", false, false, false, false, false) == 0, "the host saved the session again")
  close_session()
  H.ok("the host closed the session")
end)
