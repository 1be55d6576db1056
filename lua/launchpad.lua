-- Launch report: this engine sends nothing at launch and reports "none".
LumoraLaunchAnalytics = {
	launchAnalytics = function()
		return "none"
	end,
}
return LumoraLaunchAnalytics
