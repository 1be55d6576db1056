-- Documents: each step runs when the event of the one before arrived; a line "returned"
-- after a call shows that its event came later. Scripted: "b.txt" only in the cloud, two
-- versions of "c.txt" that conflict.
local iCloud = require "plugin.iCloud"
local services = require "lumora.services"
local show = require "show"

local steps = {}
local nextStep = require( "show" ).sequence( steps )
local function l( e )
	local handles = e.conflicts
	show.event( "event", e, { conflicts = true } )
	if handles then
		for i, c in ipairs( handles ) do
			print( "  conflict", i, c.origin, c.time, c.dataHandle:match( "^file:///" ) and "file URL" or c.dataHandle )
		end
		steps.handle = handles[1].dataHandle
	end
	nextStep()
end
local function state( name )
	local documents = services.state( "cloud" ).documents
	local entry = documents and documents["iCloud.game"] and documents["iCloud.game"][name]
	print( "state of " .. name, entry and entry.state )
end

for _, step in ipairs{
	function() iCloud.docWrite{ filename = "a.txt", contents = "x\0y", onComplete = l }; print( "returned" ) end,
	function() iCloud.docWrite{ filename = "w.txt", contents = "quiet" }; iCloud.docRead{ filename = "a.txt", onComplete = l } end,
	function() iCloud.docList{ onComplete = l } end,
	function() iCloud.docCheck{ filename = "a.txt", onComplete = l } end,
	function() iCloud.docCheck{ filename = "b.txt", onComplete = l } end,
	function() state( "b.txt" ); iCloud.docDownload{ filename = "b.txt", onComplete = l } end,
	function() state( "b.txt" ); iCloud.docEvict{ filename = "b.txt", onComplete = l } end,
	function() state( "b.txt" ); iCloud.docDownload{ filename = "a.txt", onComplete = l } end,
	function() iCloud.docRead{ filename = "b.txt", onComplete = l } end,
	function() state( "b.txt" ); iCloud.docRead{ filename = "w.txt", onComplete = l } end,
	function() iCloud.docConflicts{ filename = "a.txt", onComplete = l } end,
	function() iCloud.docConflicts{ filename = "c.txt", onComplete = l } end,
	function()
		iCloud.docConflictData{ conflict = "file:///etc/hostname", onComplete = l }
		iCloud.docConflictData{ conflict = steps.handle, onComplete = l }
	end,
	function() iCloud.docResolve{ filename = "c.txt", onComplete = l } end,
	function() iCloud.docConflicts{ filename = "c.txt", onComplete = l } end,
	function()
		iCloud.docRead( "a.txt" )
		iCloud.docWrite( "a.txt" )
		iCloud.docWrite{ contents = "no name" }
		iCloud.docCheck{ filename = "a.txt" }
		iCloud.docDelete( "w.txt" )
		iCloud.docRead{ filename = "../x", onComplete = l }
	end,
	function() iCloud.docRead{ filename = "/etc/hostname", onComplete = l } end,
	function() iCloud.docRead{ filename = "missing.txt", onComplete = l } end,
	function() iCloud.docInit{ containerId = "iCloud.unknown", onComplete = l } end,
	function() iCloud.docInit{ onComplete = l } end,
	function() iCloud.docDelete{ filename = "a.txt", onComplete = l } end,
	function() iCloud.docList{ onComplete = l } end,
	function() print( "done" ) end,
} do steps[#steps + 1] = step end
nextStep()
