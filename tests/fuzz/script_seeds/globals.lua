-- The engine's globals and the class table.
local scheduler = Zodiv.PScheduler.GetCurrentScheduler()
function onGlobals()
    local r = Zodiv.PRandomGenerator.GenerateRandomFloat01()
    local p = rawptr(root)
    local mod = require("bit32")
    unrequire("bit32")
    print(r, p, mod, scheduler, Zodiv.NoSuchThing, Zodiv.float)
    return type(Zodiv.PTimer.GetTime())
end
