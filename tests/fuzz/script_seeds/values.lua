-- Vectors, matrices and members.
local v = Vector(1, 2, 3, 4)
local m = Matrix.Translation(1, 2, 3)
function onValues()
    wm.m_localMatrix = m
    local w = wm.m_localMatrix
    return w[3].y + v.x + v.w
end
function onMembers()
    local t = Zodiv.GetTypeOf(root)
    local name = root.m_name
    root.m_name = "named"
    return t, name, Zodiv.PNode:isTypeOf(Zodiv.PBase)
end
