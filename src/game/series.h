// Points series: the list of series and their standings.
#pragma once

int load_series();
void series_update_standings();
