function onEnter(d) end
function onExit(d) end
