import { render } from 'preact';
import { catalog } from './catalog';
import { Shell } from './shell';
import './styles/brand.css';
import './styles/console.css';

// Module scripts run after parsing, so #root already exists.
render(<Shell models={catalog} />, document.getElementById('root')!);
