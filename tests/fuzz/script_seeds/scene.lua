-- Scene objects edited and searched from a script.
function onLoad()
    root:addChild(child)
    local parent = child:getParent()
    root:removeChild(child)
    wm:lookAtWorldMatrix(other)
    entity:setWorldMatrix(wm)
    return parent == root
end
function onNil()
    root:addChild(nil)
end
function onWrong()
    root:addChild(wm)
    entity:addComponent(root)
    entity:removeComponent(entity)
end
